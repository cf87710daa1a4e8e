/*
 * Splits a report body into text, tag and comment tokens without copying it. The scanner, and the
 * attributes of each token, view the caller's text, so that text must outlive them. next() moves
 * m_pos past one token at a time. skipRawText() moves past the content of a style or script
 * element once its start tag has been read. The static helpers then read what a tag holds:
 * attribute values, style declarations, character references, colours and font sizes.
 */
#include "HtmlScan.h"

#include <QHash>

namespace korvane::reports
{

namespace
{

// Only ASCII characters count, so a non-ASCII letter ends a tag or attribute name.
bool isNameChar(QChar c)
{
    return c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'));
}

// The named character references that report templates and values use; any other is kept as text.
const QHash<QString, char16_t>& namedEntities()
{
    // Built once, on first use. Lookups match the name exactly, so "&AMP;" is not found and is
    // kept as text.
    static const QHash<QString, char16_t> names = {
        { QStringLiteral("amp"), u'&' },     { QStringLiteral("lt"), u'<' },      { QStringLiteral("gt"), u'>' },
        { QStringLiteral("quot"), u'"' },    { QStringLiteral("apos"), u'\'' },   { QStringLiteral("nbsp"), 0xA0 },
        { QStringLiteral("ndash"), 0x2013 }, { QStringLiteral("mdash"), 0x2014 }, { QStringLiteral("hellip"), 0x2026 },
        { QStringLiteral("bull"), 0x2022 },  { QStringLiteral("middot"), 0xB7 },  { QStringLiteral("copy"), 0xA9 },
        { QStringLiteral("reg"), 0xAE },     { QStringLiteral("times"), 0xD7 },   { QStringLiteral("deg"), 0xB0 },
        { QStringLiteral("laquo"), 0xAB },   { QStringLiteral("raquo"), 0xBB },   { QStringLiteral("lsquo"), 0x2018 },
        { QStringLiteral("rsquo"), 0x2019 }, { QStringLiteral("ldquo"), 0x201C }, { QStringLiteral("rdquo"), 0x201D },
        { QStringLiteral("euro"), 0x20AC },  { QStringLiteral("pound"), 0xA3 },   { QStringLiteral("sect"), 0xA7 },
        { QStringLiteral("check"), 0x2713 }, { QStringLiteral("uarr"), 0x2191 },  { QStringLiteral("darr"), 0x2193 },
        { QStringLiteral("rarr"), 0x2192 },  { QStringLiteral("larr"), 0x2190 },  { QStringLiteral("le"), 0x2264 },
        { QStringLiteral("ge"), 0x2265 },    { QStringLiteral("shy"), 0xAD },     { QStringLiteral("thinsp"), 0x2009 },
        { QStringLiteral("ensp"), 0x2002 },  { QStringLiteral("emsp"), 0x2003 },  { QStringLiteral("zwnj"), 0x200C },
    };
    return names;
}

} // namespace

HtmlScan::HtmlScan(QStringView html, qsizetype from) : m_html(html), m_pos(from) { }

HtmlScan::Token HtmlScan::next()
{
    Token token;
    const qsizetype size = m_html.size();
    if (m_pos >= size)
        return token;
    token.begin = m_pos;
    if (m_html.at(m_pos) != QLatin1Char('<')) {
        qsizetype lt = m_html.indexOf(QLatin1Char('<'), m_pos);
        token.kind = Token::Text;
        token.end = m_pos = lt < 0 ? size : lt;
        return token;
    }
    if (m_html.mid(m_pos, 4) == QLatin1String("<!--")) {
        const qsizetype close = m_html.indexOf(QLatin1String("-->"), m_pos + 4);
        token.kind = Token::Comment;
        // A comment with no "-->" takes the rest of the HTML.
        token.end = m_pos = close < 0 ? size : close + 3;
        return token;
    }
    qsizetype at = m_pos + 1;
    const bool closing = at < size && m_html.at(at) == QLatin1Char('/');
    if (closing)
        ++at;
    const qsizetype nameStart = at;
    while (at < size && isNameChar(m_html.at(at)))
        ++at;
    // A name must start with a letter, so "<1a>" and "< 5" are text. A "<!" starts a declaration,
    // read as a comment up to its '>'.
    if (at == nameStart || !m_html.at(nameStart).isLetter()) {
        // A '<' that starts no tag ("<!DOCTYPE", "< 5") is text.
        if (at < size && m_html.at(nameStart) == QLatin1Char('!')) {
            const qsizetype gt = m_html.indexOf(QLatin1Char('>'), at);
            token.kind = Token::Comment;
            token.end = m_pos = gt < 0 ? size : gt + 1;
            return token;
        }
        // The search starts after this '<', so the text token includes it and the scan always
        // moves forward.
        const qsizetype lt = m_html.indexOf(QLatin1Char('<'), m_pos + 1);
        token.kind = Token::Text;
        token.end = m_pos = lt < 0 ? size : lt;
        return token;
    }
    token.kind = Token::Tag;
    token.closing = closing;
    token.name = m_html.mid(nameStart, at - nameStart).toString().toLower();
    // The tag ends at its first '>': a value of a project never holds one (values are escaped).
    qsizetype gt = m_html.indexOf(QLatin1Char('>'), at);
    if (gt < 0)
        gt = size;
    // This tests for a '/' just before '>', as in <br/>; the condition gt > at keeps the test
    // inside the tag, after its name.
    token.selfClosing = gt > at && m_html.at(gt - 1) == QLatin1Char('/');
    // The '/' is left out, so <img src=x/> gives the attributes " src=x".
    token.attributes = m_html.mid(at, gt - at - (token.selfClosing ? 1 : 0));
    token.end = m_pos = std::min(gt + 1, size);
    return token;
}

void HtmlScan::skipRawText(const QString& name)
{
    // The end tag is matched without regard to case. With no end tag, the scanner moves to the end
    // of the HTML and next() gives End.
    const qsizetype close = m_html.indexOf(QString(QLatin1String("</") + name), m_pos, Qt::CaseInsensitive);
    if (close < 0) {
        m_pos = m_html.size();
        return;
    }
    const qsizetype gt = m_html.indexOf(QLatin1Char('>'), close);
    m_pos = gt < 0 ? m_html.size() : gt + 1;
}

QString HtmlScan::attribute(QStringView attributes, QLatin1String name)
{
    qsizetype at = 0;
    const qsizetype size = attributes.size();
    // Each pass skips to a name, reads it and then an optional '=' value, so the first attribute
    // of that name wins.
    while (at < size) {
        while (at < size && !isNameChar(attributes.at(at)))
            ++at;
        const qsizetype start = at;
        while (at < size && isNameChar(attributes.at(at)))
            ++at;
        const QStringView found = attributes.mid(start, at - start);
        while (at < size && attributes.at(at).isSpace())
            ++at;
        QStringView value;
        bool hasValue = false;
        if (at < size && attributes.at(at) == QLatin1Char('=')) {
            ++at;
            while (at < size && attributes.at(at).isSpace())
                ++at;
            hasValue = true;
            // A quoted value runs to the matching quote, or to the end when the quote is never
            // closed. An unquoted value runs to the next space, so width=50% gives "50%".
            if (at < size && (attributes.at(at) == QLatin1Char('"') || attributes.at(at) == QLatin1Char('\''))) {
                const QChar quote = attributes.at(at++);
                qsizetype close = attributes.indexOf(quote, at);
                if (close < 0)
                    close = size;
                value = attributes.mid(at, close - at);
                at = close + 1;
            } else {
                const qsizetype from = at;
                while (at < size && !attributes.at(at).isSpace())
                    ++at;
                value = attributes.mid(from, at - from);
            }
        }
        // A present attribute with no value gives an empty but non-null string. That tells hidden
        // apart from an absent attribute, which gives a null string.
        if (!found.isEmpty() && found.compare(name, Qt::CaseInsensitive) == 0)
            return hasValue ? decodeEntities(value) : QString(QLatin1String(""));
    }
    return {};
}

std::vector<std::pair<QString, QString>> HtmlScan::styleOf(QStringView attributes)
{
    std::vector<std::pair<QString, QString>> declarations;
    const QString style = attribute(attributes, QLatin1String("style"));
    // A value keeps everything after the first ':'. A piece with no name or no ':' is dropped, as
    // is the empty piece at the end of "color:red;".
    for (const QStringView declaration : QStringView(style).split(QLatin1Char(';'))) {
        const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        declarations.emplace_back(declaration.left(colon).trimmed().toString().toLower(),
                                  declaration.mid(colon + 1).trimmed().toString());
    }
    return declarations;
}

QString HtmlScan::decodeEntities(QStringView text)
{
    qsizetype amp = text.indexOf(QLatin1Char('&'));
    if (amp < 0)
        return text.toString();
    QString decoded;
    decoded.reserve(text.size());
    qsizetype from = 0;
    while (amp >= 0) {
        decoded += text.mid(from, amp - from);
        const qsizetype semi = text.indexOf(QLatin1Char(';'), amp + 1);
        bool replaced = false;
        // A reference must end at the first ';' after the '&', at most ten characters on, with a
        // name between them. So "&;" is kept as text, and so is an '&' whose ';' is further off.
        if (semi > amp + 1 && semi - amp <= 10) {
            const QStringView name = text.mid(amp + 1, semi - amp - 1);
            if (name.startsWith(QLatin1Char('#'))) {
                bool ok = false;
                const uint code = name.size() > 1 && (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X'))
                    ? name.mid(2).toUInt(&ok, 16)
                    : name.mid(1).toUInt(&ok, 10);
                // Zero, surrogate code points, values past U+10FFFF and digits that do not parse
                // all leave the reference as text. "&#65;" gives "A".
                if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                    const char32_t c = code;
                    decoded += QString::fromUcs4(&c, 1);
                    replaced = true;
                }
            } else {
                const auto it = namedEntities().constFind(name.toString());
                if (it != namedEntities().constEnd()) {
                    decoded += QChar(*it);
                    replaced = true;
                }
            }
        }
        if (replaced) {
            from = semi + 1;
        } else {
            decoded += QLatin1Char('&');
            from = amp + 1;
        }
        amp = text.indexOf(QLatin1Char('&'), from);
    }
    decoded += text.mid(from);
    return decoded;
}

QColor HtmlScan::colourOf(QStringView value)
{
    const QString v = value.trimmed().toString();
    if (v.isEmpty())
        return {};
    return QColor::isValidColorName(v) ? QColor::fromString(v) : QColor();
}

qreal HtmlScan::pointSizeOf(QStringView value, qreal base)
{
    const QStringView v = value.trimmed();
    bool ok = false;
    // pt and px both give the number as it stands. A unit alone, bad digits or a bare number with
    // no unit all give 0.
    if (v.endsWith(QLatin1String("pt"), Qt::CaseInsensitive) || v.endsWith(QLatin1String("px"), Qt::CaseInsensitive)) {
        const qreal size = v.chopped(2).trimmed().toDouble(&ok);
        return ok ? size : 0;
    }
    // This is tested after pt and px. "1.5em" with a base of 8 gives 12, while "1rem" fails to
    // parse and gives 0.
    if (v.endsWith(QLatin1String("em"), Qt::CaseInsensitive)) {
        const qreal size = v.chopped(2).trimmed().toDouble(&ok);
        return ok ? size * base : 0;
    }
    if (v.endsWith(QLatin1Char('%'))) {
        const qreal size = v.chopped(1).trimmed().toDouble(&ok);
        // "150%" of a base of 8 gives 12.
        return ok ? size * base / 100 : 0;
    }
    return 0;
}

} // namespace korvane::reports
