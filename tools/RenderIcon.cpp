// Renders the program's icon (packaging/korvane.svg) as PNG pictures of the sizes a desktop asks
// for: korvane-render-icon SVG OUT_DIR SIZE... writes OUT_DIR/SIZExSIZE/apps/NAME.png, NAME being
// the SVG's base name.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

// Draws an SVG onto transparent square images, one for each size given, and saves each as a PNG in
// a folder named after that size. The SVG is loaded once, before any size is looked at. Each size
// is then checked, its folder is made, the picture is painted and the file is written. The first
// failure stops the run: status 2 for bad usage or a bad size, 1 for unreadable input or a file
// error.
int main(int argc, char** argv)
{
    // An offscreen platform is chosen only when none is set, so the tool runs without a display;
    // this has to happen before QGuiApplication is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: korvane-render-icon SVG OUT_DIR SIZE...\n");
        return 2;
    }
    QSvgRenderer svg(args.at(1));
    if (!svg.isValid()) {
        std::fprintf(stderr, "korvane-render-icon: %s is not a picture that can be drawn\n", qPrintable(args.at(1)));
        return 1;
    }
    // completeBaseName drops only the last suffix, so "a.b.svg" names the files "a.b.png".
    const QString name = QFileInfo(args.at(1)).completeBaseName();
    // Sizes are handled in the order given, so files already written stay in place if a later size
    // is rejected.
    for (const QString& word : args.mid(3)) {
        bool ok = false;
        const int size = word.toInt(&ok);
        // Only whole numbers from 1 to 1024 pass: "48" is accepted, while "0" and "4.5" end the
        // run with status 2.
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "korvane-render-icon: %s is not a size\n", qPrintable(word));
            return 2;
        }
        // Size 48, for example, gives OUT_DIR/48x48/apps.
        const QString folder = QDir(args.at(2)).filePath(QStringLiteral("%1x%1/apps").arg(size));
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "korvane-render-icon: %s cannot be made\n", qPrintable(folder));
            return 1;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage's pixels are undefined, so the fill gives the icon a transparent
        // background.
        image.fill(Qt::transparent);
        {
            // The painter is scoped so that it finishes before the image is saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            svg.render(&painter, QRectF(0, 0, size, size));
        }
        const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "korvane-render-icon: %s cannot be written\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
