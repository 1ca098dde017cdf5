#pragma once

#include "Platform/Image/image.h"

#include <QByteArray>
#include <QImage>
#include <optional>

// Resolution, bitmap, encodings and rotation of an image (platform::Image), for the page image
// optimisation and the page thumbnails. Nothing here throws: encoders answer none when a step
// gives nothing. Quality is a fraction, 1 for the best; valid is greater than 0 up to 1.

// A byte count as a file size for log lines ("120.0 kB").
QString smartByteCountText(qint64 bytes);

// Pixel width of the first representation × 72 / the width in points, rounded; 72 without one.
qint64 smartDPI(const platform::Image &image);
// The bitmap of the image's first representation; none without one.
std::optional<QImage> smartCGImage(const platform::Image &image);

std::optional<QByteArray> smartDataForPNGRepresentation(const platform::Image &image);
// A quality outside the valid range is logged as a warning; the encoding goes on with it.
std::optional<QByteArray> smartDataForJPGRepresentation(const platform::Image &image,
                                                        double quality);
// RGBA with 16 bits per component.
std::optional<QByteArray> smartCIDataForPNG(const platform::Image &image);
std::optional<QByteArray> smartCIDataForJPG(const platform::Image &image, double quality);
std::optional<QByteArray> smartCGDataForJPG(const platform::Image &image, double quality);

// The image turned clockwise by whole quarter turns of `degrees` (the rotation of a PDF page);
// the image itself for level 0 or when it has no bitmap.
platform::Image smartImageWithRotation(const platform::Image &image, int degrees);

// Logs (routine level) the sizes of the image's encodings and its representations.
void dumpImageInfo(const std::optional<platform::Image> &image, double quality);

// As the JPEG encoding, written as JPEG 2000.
std::optional<QByteArray> smartDataForJPG2000(const platform::Image &image, double quality);
