// drvsetup: installs the link chip's driver package and ends. It takes no command line and sets no
// exit code of its own.

#include <QApplication>

#include "driver_installer/main_form.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    drvsetup::MainForm form(QCoreApplication::applicationDirPath());
    QObject::connect(&form, &drvsetup::MainForm::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.Load();
    if (!form.HasEnded()) {
        app.exec();
    }
    return 0;
}
