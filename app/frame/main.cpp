/*
 * Starts a Qt application that shows one labelled window and runs until that window closes.
 */
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Wyndle"));
    window.setWindowTitle(QStringLiteral("Wyndle"));
    window.resize(320, 200);
    window.show();
    return app.exec();
}
