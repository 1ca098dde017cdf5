#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Where a client's chain of transactions ends, for every reader that walks a chain from its
// first number (a fresh sync build, a full copy). A client writes its numbers from 0 without
// gaps, so the chain has ended once every transaction file of the client's folder has been
// met; a number missing before that is a gap. A folder that cannot be counted ends the chain
// after missLimit missing numbers in a row.
class VqTransactionChainEnd
{
public:
    static constexpr qint64 missLimit = 1000;

    explicit VqTransactionChainEnd(qint64 fileCount) : m_fileCount(fileCount) { }

    // At a missing number, after `present` transactions were met and the `missesInRow`
    // numbers just before this one were missing as well: whether the chain ends here rather
    // than having a gap.
    bool endsAtMiss(qint64 present, qint64 missesInRow) const
    {
        return present >= m_fileCount || missesInRow + 1 >= missLimit;
    }

    qint64 fileCount() const { return m_fileCount; }

private:
    qint64 m_fileCount;
};

// The files of a client's transaction folder (or of one of its sub-folders): how many are
// transaction files (a decimal number and the extension), and the others by their path
// relative to `folder`. Hidden and temporary files and the desktop's own files are ignored.
struct VqClientFolderListing
{
    qint64 transactions = 0;
    QStringList foreign;
};
VqClientFolderListing vqListClientFolder(const QString &folder, const QString &extension,
                                         bool recursive);
