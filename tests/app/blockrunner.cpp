#include "blockfixture.h"
#include "blocksession.h"
#include "blocktab.h"
#include "toolkit.h"

#include <QApplication>
#include <QTextStream>

// The victim of the block recovery test: plays a block (order as named) with
// its journals in the folder given, answers the number of trials it is told
// to, prints "PLAYING" when the next trial's second interval sounds, and
// waits to be killed.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 5)
        return 2;
    BlockOrder order = BlockOrder::AsListed;
    if (!blockOrderFromName(QString(argv[3]), order))
        return 2;
    const int answers = QString(argv[4]).toInt();
    seedRandom(11);
    MainWindow w;
    w.show();
    BlockFixture::setUp(w, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    w.blockSession->tab()->setBlock(BlockFixture::twoConditions(w.data, order, 2));
    BlockFixture::Listener listener(w, [answers](int answered) { return answered < answers; });
    QObject::connect(&w, &MainWindow::soundPlaying, &w, [&](int index) {
        if (index == 2 && listener.answered >= answers)
            QTextStream(stdout) << "PLAYING " << listener.answered << Qt::endl;
    });
    w.blockSession->tab()->pushButtonRunBlock->click();
    return app.exec();
}
