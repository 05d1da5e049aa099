#pragma once

#include <QAbstractTextDocumentLayout>
#include <QString>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>

namespace testsupport {

// Where the part of the page shown that `anchor` names begins, in the page's
// own pixels (what the scroll bar reads when that part is at the top); -1
// when the page has no such part.
inline int anchorTop(QTextBrowser* browser, const QString& anchor)
{
    QTextDocument* doc = browser->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().charFormat().anchorNames().contains(anchor))
                continue;
            const QTextLine line = b.layout()->lineForTextPosition(it.fragment().position() - b.position());
            return int(doc->documentLayout()->blockBoundingRect(b).top() + (line.isValid() ? line.y() : 0));
        }
    }
    return -1;
}

}  // namespace testsupport
