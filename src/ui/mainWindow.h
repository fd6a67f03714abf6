#pragma once
// The main window of Tessark Transcriber. For now it carries the File menu; the
// main view and its panels are added as they are built.

#include <QMainWindow>

class QAction;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);

    /// File > Exit: closes the window, which ends the program.
    QAction* exitAction() const { return exit; }

private:
    QAction* exit;
};
