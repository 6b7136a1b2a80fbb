/*
 * Builds the no-device screen: the brand logo at the top left and, in a frame, a hint text, the
 * product picture and its name. The constructor lays these out once, and the frame is centred in
 * the control on every resize. Clicks on the logo and the picture run through RunFromEventLoop.
 * The picture click asks the changer stored by SetInterfaceChanger for the Lumet editor, and the
 * logo click opens the brand's web address. Constructing the screen also asks the link to keep its
 * connection maintained.
 */
#include "app/shell/default_control.h"

#include <QFrame>
#include <QLabel>
#include <QResizeEvent>
#include <algorithm>

#include "app/core/branding.h"
#include "app/core/branding_form.h"
#include "app/core/editor_class_names.h"
#include "app/core/event_entry.h"
#include "app/core/picture_box.h"
#include "app/core/qv_utilities.h"
#include "app/link/qv_comm_link.h"
#include "app/link/qv_interface.h"

DefaultControl::DefaultControl(QWidget* parent) : EditorControl(parent) {
    logo_ = new PictureBox(this);
    logo_->setObjectName(QStringLiteral("Logo"));
    logo_->setPixmap(BrandingForm::Get().LogoPicture());
    logo_->adjustSize();
    logo_->move(8, 8);
    logo_->setCursor(Qt::PointingHandCursor);

    mainFrame_ = new QFrame(this);
    mainFrame_->setObjectName(QStringLiteral("MainFrame"));
    lumetPicture_ = new PictureBox(mainFrame_);
    lumetPicture_->setObjectName(QStringLiteral("LumetPicture"));
    lumetPicture_->setPixmap(BrandingForm::LumetPicture());
    lumetPicture_->adjustSize();
    lumetLabel_ = new QLabel(QStringLiteral("Lumet"), mainFrame_);
    lumetLabel_->setObjectName(QStringLiteral("LumetLabel"));
    lumetLabel_->adjustSize();
    helperLabel_ = new QLabel(
        QStringLiteral("Please plug in a supported Quorvane Works product, or choose one from below:"),
        mainFrame_);
    helperLabel_->setObjectName(QStringLiteral("HelperLabel"));
    helperLabel_->adjustSize();

    // The hint on top, the product picture below it with its name underneath.
    const int width = std::max(helperLabel_->width(), lumetPicture_->width());
    helperLabel_->move(0, 0);
    // The picture and its name are centred in the frame's width. With a hint 400 wide and a
    // picture 100 wide, the picture sits at x 150, 12 pixels under the hint, and the name sits 4
    // pixels under the picture.
    lumetPicture_->move((width - lumetPicture_->width()) / 2, helperLabel_->height() + 12);
    lumetLabel_->move((width - lumetLabel_->width()) / 2, lumetPicture_->y() + lumetPicture_->height() + 4);
    mainFrame_->resize(width, lumetLabel_->y() + lumetLabel_->height());

    // Only the maker's own edition offers the product choice; a brand shows its logo alone.
    mainFrame_->setVisible(Branding::BrandIsMaker());

    // Both clicks are deferred to the event loop rather than run inside the picture's signal.
    connect(lumetPicture_, &PictureBox::clicked, this,
            [this] { RunFromEventLoop([this] { LumetPicture_Click(); }); });
    connect(logo_, &PictureBox::clicked, this, [this] { RunFromEventLoop([this] { Logo_Click(); }); });

    QVComm::CommLink().SetMaintainConnection(true);
}

bool DefaultControl::SetInterfaceChanger(QVInterfaceChanger* changer) {
    changer_ = changer;
    return true;
}

QSize DefaultControl::sizeHint() const {
    const int margin = logo_->x();
    // The logo's left offset serves as the margin on every side.
    const int logoBottom = logo_->y() + logo_->height() + margin;
    // Example: a logo at 8,8 sized 100x50 gives logoBottom 66, and a 400x200 frame gives a hint of
    // 416x332. Centring 200 in 332 then puts the frame at y 66, just below the logo.
    if (mainFrame_->isHidden()) {
        return QSize(logo_->x() + logo_->width() + margin, logoBottom);
    }
    // The frame is centred: as much room above it as the logo takes keeps them apart.
    return QSize(std::max(logo_->x() + logo_->width() + margin, mainFrame_->width() + 2 * margin),
                 logoBottom + mainFrame_->height() + logoBottom);
}

void DefaultControl::resizeEvent(QResizeEvent* event) {
    EditorControl::resizeEvent(event);
    // Integer halving rounds down, so an odd leftover pixel goes below and to the right of the
    // frame.
    mainFrame_->move((width() - mainFrame_->width()) / 2, (height() - mainFrame_->height()) / 2);
}

void DefaultControl::LumetPicture_Click() {
    // Without a changer, the click does nothing.
    if (changer_) {
        changer_->SetClass(EditorClass::kLumet);
    }
}

void DefaultControl::Logo_Click() {
    QVOS::OpenDocument(Branding::BrandURL);
}
