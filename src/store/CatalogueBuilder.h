#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace korvane::store
{

// Builds the image of the template database from the readable catalogue sources of one edition
// (a folder of tab-separated files and procedures.txt), after checking the rules every project
// relies on: unique references across domains, objectives and controls; control IDs 1, 2, 3 ... in
// row order; at most 140 controls; every control under an objective and every objective under a
// domain; a records type (docu_ID 4); unique document names; unique threat and vulnerability
// pairs; every procedure named after a document. Any broken rule refuses the build.
class CatalogueBuilder
{
public:
    static constexpr int MaxControls = 140;

    // On success fills image; otherwise problems lists every broken rule, one line each.
    static bool build(const QString& catalogueDir, QByteArray* image, QStringList* problems);
};

} // namespace korvane::store
