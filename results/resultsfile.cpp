#include "resultsfile.h"

QString resultsFileName(const QString &subCode, const QString &sesType, int sesNum,
                        const QString &soundType, const QString &mainParameter)
{
    return subCode + "_" + sesType + QString("%1").arg(sesNum, 3, 10, QChar('0')) + "_" +
           soundType + "_" + mainParameter + ".txt";
}
