// korvane-mkvat CATALOGUE_DIR OUT: checks the catalogue sources and writes the sealed template.
#include "AtomicFile.h"
#include "CatalogueBuilder.h"
#include "DatabasePassword.h"
#include "SealedImage.h"

#include <QCoreApplication>
#include <cstdio>

using namespace korvane::store;

// Builds the catalogue image from the directory and seals it with a key derived from the built-in
// password. The sealed result is then written to OUT through AtomicFile. Every building problem is
// printed, but a key or write failure prints its single error. Exits 0 on success, 1 on failure, 2
// on usage.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: korvane-mkvat CATALOGUE_DIR OUT\n");
        return 2;
    }
    QByteArray image;
    QStringList problems;
    if (!CatalogueBuilder::build(args.at(1), &image, &problems)) {
        for (const QString& p : problems)
            std::fprintf(stderr, "korvane-mkvat: %s\n", qPrintable(p));
        return 1;
    }
    StoreError error;
    auto key = SealingKey::derive(DatabasePassword::builtIn(), KdfParams::standard(), &error);
    // Short-circuiting means the write runs only after the key is derived, and both steps report
    // through the same error.
    if (!key || !AtomicFile::write(args.at(2), SealedImage::seal(image, *key), &error)) {
        std::fprintf(stderr, "korvane-mkvat: %s\n", qPrintable(error.message));
        return 1;
    }
    return 0;
}
