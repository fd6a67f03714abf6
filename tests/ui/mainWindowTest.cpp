// The main window opens with its title and closes through File > Exit.

#include "ui/mainWindow.h"

#include <QAction>
#include <QtTest>

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void opensWithTitleAndExitCloses()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Tessark Transcriber"));
        window.exitAction()->trigger();
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(MainWindowTest)
#include "mainWindowTest.moc"
