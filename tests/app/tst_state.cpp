/*
 * Checks that a default-constructed Data has 24000 in both nSamples entries.
 */
#include "data.h"

#include <QtTest>

class TestState : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() { QCOMPARE(Data().nSamples, (QVector<int>{24000, 24000})); }
};

QTEST_GUILESS_MAIN(TestState)
#include "tst_state.moc"
