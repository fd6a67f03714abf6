// Tessark Transcriber, the desktop program.

#include "ui/mainWindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessark Transcriber"));
    MainWindow window;
    window.show();
    // exec runs the event loop; closing the main window ends it, and its result becomes the exit
    // status.
    return QApplication::exec();
}
