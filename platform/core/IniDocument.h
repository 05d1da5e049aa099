#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace platform {

// The text of an INI file, kept line by line so that a rewrite leaves foreign
// lines (comments, other sections) exactly as they were. Section and key names
// compare without regard to case; a change keeps the spelling already in the
// file, so no second entry differing only in case ever appears.
class IniDocument {
public:
    static IniDocument parse(const QByteArray& utf8);
    QByteArray toUtf8() const;

    std::optional<QString> value(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    bool remove(const QString& section, const QString& key);

    // Values are written bare when they read back unchanged, else quoted with
    // C-style escapes (blanks at the ends, quotes, line breaks).
    static QString encodeValue(const QString& value);
    static QString decodeValue(const QString& text);

private:
    struct Line {
        QString text;
        QString key;         // empty for comments and blank lines
    };
    struct Section {
        QString name;        // empty for the lines before the first header
        QString header;      // the header line as read
        std::vector<Line> lines;
    };

    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;
    static QString keyOf(const QString& line);

    std::vector<Section> m_sections;
};

}  // namespace platform
