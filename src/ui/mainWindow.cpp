/*
 * Builds the main window with a File menu whose Exit action, bound to the platform's Quit
 * shortcut, closes the window.
 */
#include "ui/mainWindow.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Tessark Transcriber"));
    QMenu* file = menuBar()->addMenu(tr("&File"));
    exit = file->addAction(tr("E&xit"));
    exit->setShortcut(QKeySequence::Quit);
    connect(exit, &QAction::triggered, this, &QWidget::close);
    resize(640, 400);
}
