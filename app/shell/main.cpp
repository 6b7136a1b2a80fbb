// The main program: Wyndle, or Lumet when it is built with the maker's edition constants.

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>

#include "app/core/startup_switches.h"
#include "app/lighting_editor/editor/lumet_editor.h"
#include "app/link/editor_factory.h"
#include "app/pwm_editor/wyndle_editor.h"
#include "app/shell/shell_screens.h"
#include "app/shell/startup.h"

namespace {

// Every editor this program can host, in every edition; the edition's product table decides which
// devices lead to which.
void RegisterEditors(EditorFactory& editors) {
    RegisterShellScreens(editors);
    RegisterWyndleEditor(editors);
    RegisterLumetEditor(editors);
}

QString RawCommandLine(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return Startup::JoinArguments(arguments);
}

}  // namespace

int main(int argc, char** argv) {
    // Registering needs no display.
    const QString raw = RawCommandLine(argc, argv);
    if (Startup::ParseCommandLine(raw).registerTypes) {
        QCoreApplication app(argc, argv);
        Startup::Main(raw, EditorFactory());
        return 0;
    }

    QApplication app(argc, argv);
    EditorFactory editors;
    RegisterEditors(editors);
    // The toolkit has taken its own options off the command line by now.
    const QString line = Startup::JoinArguments(QCoreApplication::arguments().mid(1));
    if (!Startup::Main(line, editors)) {
        return 0;
    }
    return app.exec();
}
