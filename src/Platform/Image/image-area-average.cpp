#include "Platform/Image/image-area-average.h"

#include <QtGlobal>
#include <algorithm>
#include <vector>

namespace platform {

namespace {

// Where each target pixel's block of source pixels starts along one direction, and, last, the
// source length. Each source pixel goes wholly to the target pixel that holds its centre: with
// a ratio that is no whole number the blocks are of two neighbouring sizes, and an edge between
// two tones still gains only the few levels of whole-pixel counts, rather than one for every
// fraction in which a target's edge could cut a source pixel.
std::vector<int> blockStarts(int sourceLength, int targetLength)
{
    std::vector<int> starts(static_cast<size_t>(targetLength) + 1, sourceLength);
    for (int source = sourceLength - 1; source >= 0; --source) {
        const qint64 target = (qint64(source) * 2 + 1) * targetLength / (qint64(sourceLength) * 2);
        starts[size_t(target)] = source;
    }
    return starts;
}

} // namespace

QImage areaAveraged(const QImage &image, int width, int height)
{
    if (image.isNull() || width <= 0 || height <= 0 || width > image.width()
        || height > image.height())
        return {};
    const bool grey = image.format() == QImage::Format_Grayscale8;
    // Premultiplied samples average correctly; laying them over white comes last.
    const QImage source
        = grey ? image : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int channels = grey ? 1 : 4;
    QImage target(width, height, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (target.isNull() || source.isNull())
        return {};

    const std::vector<int> across = blockStarts(source.width(), width);
    const std::vector<int> down = blockStarts(source.height(), height);
    const size_t sourceRow = size_t(source.width()) * size_t(channels);
    std::vector<quint32> columns(sourceRow);
    for (int y = 0; y < height; ++y) {
        std::fill(columns.begin(), columns.end(), 0u);
        const int rows = down[size_t(y) + 1] - down[size_t(y)];
        for (int row = down[size_t(y)]; row < down[size_t(y) + 1]; ++row) {
            const uchar *line = source.constScanLine(row);
            for (size_t i = 0; i < sourceRow; ++i)
                columns[i] += line[i];
        }
        uchar *out = target.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int first = across[size_t(x)];
            const int count = across[size_t(x) + 1] - first;
            // A block of a very large reduction can hold more than 32 bits of samples.
            const quint64 pixels = quint64(count) * quint64(rows);
            quint64 sums[4] = {0, 0, 0, 0};
            for (int column = first; column < first + count; ++column) {
                for (int c = 0; c < channels; ++c)
                    sums[c] += columns[size_t(column) * size_t(channels) + size_t(c)];
            }
            const auto mean = [&](quint64 sum) { return quint32((sum + pixels / 2) / pixels); };
            if (grey) {
                out[x] = uchar(mean(sums[0]));
                continue;
            }
            const quint32 uncovered = 255 - mean(sums[3]);
            for (int c = 0; c < 3; ++c)
                out[x * 3 + c] = uchar(std::min<quint32>(255, mean(sums[c]) + uncovered));
        }
    }
    return target;
}

} // namespace platform
