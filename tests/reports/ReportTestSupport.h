#pragma once

#include "ReportDocument.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace korvane::test
{

// A page of document (from 0) as it is painted at scale, on white.
inline QImage paintedPage(const reports::ReportDocument& document, int page, qreal scale = 1)
{
    QImage image((document.pageSetup().paperSize() * scale).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    document.paintPage(&painter, page, document.pageCount());
    return image;
}

// Fails the test unless actual prints as expected does: as many pages, each with the same text, and
// painted the same at scale, pixel for pixel.
inline void comparePages(const reports::ReportDocument& actual, const reports::ReportDocument& expected,
                         qreal scale = 1)
{
    QCOMPARE(actual.pageCount(), expected.pageCount());
    for (int page = 0; page < expected.pageCount(); ++page) {
        QCOMPARE(actual.pageText(page), expected.pageText(page));
        QVERIFY2(paintedPage(actual, page, scale) == paintedPage(expected, page, scale),
                 qPrintable(QStringLiteral("page %1").arg(page + 1)));
    }
}

} // namespace korvane::test
