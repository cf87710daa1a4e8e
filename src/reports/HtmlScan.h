#pragma once

#include <QColor>
#include <QString>
#include <QStringView>
#include <utility>
#include <vector>

namespace korvane::reports
{

// Reads the filled-in body of a report a piece at a time: text, tags and comments, as the page
// layout needs them. It reads the HTML that templates make, leniently: a tag ends at its first '>',
// and an unknown or broken construct is passed on as text rather than refused.
class HtmlScan
{
public:
    struct Token {
        enum Kind { Text, Tag, Comment, End } kind = End;
        qsizetype begin = 0; // where the token starts in the HTML
        qsizetype end = 0; // one past its last character
        QString name; // of a tag, lower case
        bool closing = false; // </name>
        bool selfClosing = false; // <name ... />
        QStringView attributes; // of a tag: the text between its name and '>'
    };

    explicit HtmlScan(QStringView html, qsizetype from = 0);
    // The next token; End once the HTML is read.
    Token next();
    // Skips the content of an element whose text is not HTML (style, script) up to its end tag.
    void skipRawText(const QString& name);
    qsizetype position() const { return m_pos; }

    // The value of the attribute name of a tag, without quotes; a null string when the tag has none.
    static QString attribute(QStringView attributes, QLatin1String name);
    // The declarations of a style attribute, names lower case, values trimmed.
    static std::vector<std::pair<QString, QString>> styleOf(QStringView attributes);
    // Text with its character references (&amp;, &#39;, &#x2F; ...) replaced by the characters.
    static QString decodeEntities(QStringView text);
    // A CSS or HTML colour (#RGB, #RRGGBB, a name); invalid when it is none.
    static QColor colourOf(QStringView value);
    // A font size in points from "9pt", "12px" (a point in a report), "1.2em" of base; <= 0 when
    // it gives none.
    static qreal pointSizeOf(QStringView value, qreal base);

private:
    QStringView m_html;
    qsizetype m_pos = 0;
};

} // namespace korvane::reports
