// Runs kept inputs through a fuzz target without libFuzzer, so that every seed and every
// finding stays checked in the ordinary test run: each argument is a file, or a folder whose
// files are read (not its subfolders). A crash or a hang of the target fails the test; an
// argument that does not exist is skipped, so a target without findings needs no folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

bool replay(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "fuzz replay: cannot read %s\n", qPrintable(path));
        return false;
    }
    const QByteArray bytes = file.readAll();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()),
                           size_t(bytes.size()));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    int replayed = 0;
    bool allRead = true;
    for (int i = 1; i < argc; ++i) {
        const QFileInfo info(QString::fromLocal8Bit(argv[i]));
        QStringList files;
        if (info.isDir()) {
            for (const QFileInfo &entry :
                 QDir(info.filePath()).entryInfoList(QDir::Files, QDir::Name))
                files.append(entry.filePath());
        } else if (info.isFile()) {
            files.append(info.filePath());
        }
        for (const QString &path : files) {
            std::printf("fuzz replay: %s\n", qPrintable(path));
            std::fflush(stdout);
            allRead = replay(path) && allRead;
            ++replayed;
        }
    }
    std::printf("fuzz replay: %d inputs\n", replayed);
    if (replayed == 0) {
        std::fprintf(stderr, "fuzz replay: no input found\n");
        return 1;
    }
    return allRead ? 0 : 1;
}
