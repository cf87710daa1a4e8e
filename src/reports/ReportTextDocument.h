#pragma once

#include <QString>
#include <QTextDocument>
#include <QUrl>

namespace korvane::reports
{

// A rich-text document of a report's body: it loads only what the report itself carries, the
// organisation's logo and images or style sheets given as data: URLs. A template is free text, so
// an <img> or a style sheet link could otherwise name any file of the host (a private file to embed
// in the PDF, a device or FIFO that never ends); such a resource is left out and remembered, and the
// layout refuses the report naming it.
class ReportTextDocument : public QTextDocument
{
public:
    ReportTextDocument() = default;

    // The first resource the document asked for and was refused; empty when none was.
    const QString& refusedResource() const { return m_refused; }

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QString m_refused;
};

// Why a report naming resource is refused, with the line of the filled-in body that names it (when
// above 0).
QString refusedResourceMessage(const QString& resource, qsizetype line);

} // namespace korvane::reports
