#pragma once

#include <QIcon>

namespace korvane::reports
{

// The pictures of the preview window's toolbar, painted.
class PreviewImages
{
public:
    static QIcon print();
    static QIcon pdf();
    static QIcon sheet();
    static QIcon zoomIn();
    static QIcon zoomOut();
    static QIcon fitWidth();
    static QIcon wholePage();
    static QIcon firstPage();
    static QIcon previousPage();
    static QIcon nextPage();
    static QIcon lastPage();
    static QIcon outline();
};

} // namespace korvane::reports
