/*
 * Tests QVInterface on its own, hosted by a plain widget instead of the main window. The fixture
 * answers each swap request by building the requested class from the test factory into the host,
 * counts InterfaceChanged, and hands the host to the changer's FormNeeded. The cases check which
 * class Initialize hosts, that asking for the hosted class again or replacing an editor without
 * UnloadUI changes nothing, how readiness reaches the hosted editor, where packets go, and whose
 * history the interface reports.
 */
#include <QSignalSpy>
#include <memory>

#include "app/link/qv_buffer.h"
#include "app/link/qv_interface.h"
#include "app/shell/tests/frame_fixture.h"

namespace frametest {
namespace {

// The interface object with a host of its own that makes editors from the test factory.
class Interface : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The link is made here so that link(), Step and PacketReceived have one in every test.
        MakeLink();
    }

    // Each call replaces iface with a fresh interface; the old one's connections end with it, so a
    // loop of cases can call Host once per case.
    void Host() {
        iface = std::make_unique<QVInterface>(editors.factory());
        // The slot writes through a reference to the editor pointer, so it must run before the
        // emit returns; a queued connection could not hand the new editor back.
        QObject::connect(
            iface.get(), &QVInterface::InterfaceSwapRequested, &host,
            [this](const QString& name, EditorControl*& ui) {
                swaps.push_back(name);
                delete ui;
                ui = editors.factory().Create(name, &host);
            },
            Qt::DirectConnection);
        QObject::connect(iface.get(), &QVInterface::InterfaceChanged, [this] { ++changes; });
        QObject::connect(
            iface->InterfaceChanger(), &QVInterfaceChanger::FormNeeded, &host,
            [this](QWidget*& root) { root = &host; }, Qt::DirectConnection);
    }

    // The interface goes before the base tears down the form and releases the devices.
    void TearDown() override {
        iface.reset();
        FrameTest::TearDown();
    }

    // Null when nothing is hosted yet or the hosted control is not a TestEditor.
    TestEditor* Hosted() { return qobject_cast<TestEditor*>(iface->UI()); }

    // Declared before iface, so it outlives the interface; editors created with it as parent are
    // deleted with it.
    QWidget host;
    std::unique_ptr<QVInterface> iface;
    std::vector<QString> swaps;
    int changes = 0;
};

TEST_F(Interface, InitializeHostsTheNamedClassOrElseTheLinks) {
    editors.Register(kWyndleClass, TestEditorTraits{});
    editors.Register(QStringLiteral("Test.Other"), TestEditorTraits{});
    struct Case {
        QString classToOpen;
        QString hosted;
    };
    const Case cases[] = {{QString(), kWyndleClass},
                          {QStringLiteral("Test.Other"), QStringLiteral("Test.Other")}};
    // The counters are cleared per case so that each case sees exactly one swap and one change.
    for (const Case& c : cases) {
        swaps.clear();
        changes = 0;
        Host();
        iface->Initialize(c.classToOpen);
        EXPECT_EQ(iface->InterfaceClass(), c.hosted);
        EXPECT_EQ(swaps, std::vector<QString>{c.hosted});
        EXPECT_EQ(changes, 1);
        ASSERT_NE(Hosted(), nullptr);
        EXPECT_EQ(Hosted()->className, c.hosted);
        EXPECT_TRUE(Hosted()->isVisibleTo(&host));
        EXPECT_EQ(Hosted()->changer, iface->InterfaceChanger());
        EXPECT_EQ(iface->Form(), &host);
        // Without a history the interface has none, and InterfaceChanged came all the same.
        EXPECT_EQ(iface->InterfaceHistory(), nullptr);
        // With no device attached, only the link's class counts as ready.
        EXPECT_EQ(iface->InterfaceReady(), c.hosted == kWyndleClass);
        EXPECT_TRUE(Hosted()->readyCalls.empty());
    }
}

TEST_F(Interface, SelectingTheHostedClassDoesNothing) {
    TestEditorTraits traits;
    traits.unload = true;
    editors.Register(kWyndleClass, traits);
    Host();
    iface->Initialize(QString());
    TestEditor* editor = Hosted();
    // Setting the class already hosted makes no second swap.
    editor->changer->SetClass(kWyndleClass);
    iface->SelectUI(kWyndleClass);
    EXPECT_EQ(swaps.size(), 1u);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Hosted(), editor);
    EXPECT_TRUE(editor->readyCalls.empty());
}

TEST_F(Interface, OnlyAnEditorWithUnloadUIIsReplacedAndReadinessChangesArePassedOn) {
    TestEditorTraits agrees;
    agrees.unload = true;
    editors.Register(kWyndleClass, agrees);
    editors.Register(QStringLiteral("Test.Stays"), TestEditorTraits{});
    const uint32_t chip = sim.attach("wyndle", 0);
    Host();
    iface->Initialize(QString());
    QPointer<TestEditor> first = Hosted();
    link().SetMaintainConnection(true);
    // Three updates with the clock moved 600 ms before each give the maintained connection time to
    // find the simulated chip.
    Step(3, 600);
    ASSERT_TRUE(link().ready());
    EXPECT_EQ(first->readyCalls, std::vector<bool>{true});
    EXPECT_TRUE(iface->ready());

    // The first editor agrees; the new one is not the link's class, and hears that it is not ready.
    first->changer->SetClass(QStringLiteral("Test.Stays"));
    TestEditor* second = Hosted();
    ASSERT_NE(second, first.data());
    EXPECT_EQ(second->readyCalls, std::vector<bool>{false});
    EXPECT_FALSE(iface->InterfaceReady());

    // This one has no UnloadUI: the link's class cannot replace it.
    iface->SelectUI(kWyndleClass);
    EXPECT_EQ(Hosted(), second);
    EXPECT_EQ(iface->InterfaceClass(), QStringLiteral("Test.Stays"));
    EXPECT_EQ(swaps.size(), 2u);
    EXPECT_EQ(second->readyCalls, std::vector<bool>{false});

    // Unplugged and back: no change of ready is passed on while it stays false.
    sim.detach(chip);
    Step();
    EXPECT_EQ(second->readyCalls, std::vector<bool>{false});
}

TEST_F(Interface, PacketsGoToTheHostedEditorWhateverItsClass) {
    editors.Register(QStringLiteral("Test.Other"), TestEditorTraits{});
    Host();
    QVPacket packet;
    packet.SetChannel(5);
    packet.buffer().Append(7);
    // "5 [7]" below is this packet: channel 5 with the single byte 7.
    emit link().PacketReceived(packet);  // no editor yet: dropped

    iface->Initialize(QStringLiteral("Test.Other"));
    emit link().PacketReceived(packet);
    EXPECT_EQ(Hosted()->packets, std::vector<QString>{QStringLiteral("5 [7]")});
}

TEST_F(Interface, EditorHistoryBecomesTheInterfacesHistory) {
    editors.Register(kWyndleClass, WithHistory());
    Host();
    iface->Initialize(QString());
    ASSERT_NE(iface->InterfaceHistory(), nullptr);
    EXPECT_EQ(iface->InterfaceHistory(), Hosted()->historyObject());
}

}  // namespace
}  // namespace frametest
