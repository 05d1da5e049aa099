#pragma once

class QAbstractItemView;
class QString;

namespace forms {
class DataControl;
}

namespace voz {

// What the grid's table and its cell editors ask of the screen around them, so
// that they need not know the screen.
class GridHost {
public:
    virtual bool modifyMode() const = 0;
    virtual QAbstractItemView* table() const = 0;
    // The rows of the classification picker.
    virtual forms::DataControl* classificationList() const = 0;
    virtual void InsertAccountBelow() = 0;
    virtual void PlaceNameEditor() = 0;
    // The typed value of the current cell, as the cell will store it.
    virtual void cleanCurrentCell() = 0;
    // Enter: the next cell, or the first cell of the next row.
    virtual void enterMove() = 0;
    virtual void showHelp(const QString& topic) = 0;

    // The last key pressed in the grid: after an amount is saved it chooses the column.
    int lastGridKey() const { return m_lastGridKey; }
    void setLastGridKey(int key) { m_lastGridKey = key; }

    // Held while the grid's keys are handled: an error raised meanwhile is
    // reported as the key handler's, and the key goes no further.
    class KeyScope {
    public:
        explicit KeyScope(GridHost* host) : m_host(host)
        {
            if (m_host->m_keyDepth++ == 0)
                m_host->m_keyFailed = false;
        }
        ~KeyScope() { --m_host->m_keyDepth; }
        KeyScope(const KeyScope&) = delete;
        KeyScope& operator=(const KeyScope&) = delete;
        bool failed() const { return m_host->m_keyFailed; }

    private:
        GridHost* m_host;
    };

protected:
    ~GridHost() = default;
    bool handlingKey() const { return m_keyDepth > 0; }
    void keyFailed() { m_keyFailed = true; }

private:
    int m_lastGridKey = 0;
    int m_keyDepth = 0;
    bool m_keyFailed = false;
};

}  // namespace voz
