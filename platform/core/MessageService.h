#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace platform {

// The answers, numbered as the suite's programs compare them.
enum class MsgResult {
    Ok = 1,
    Cancel = 2,
    Abort = 3,
    Retry = 4,
    Ignore = 5,
    Yes = 6,
    No = 7,
};

enum class MsgIcon { None, Critical, Question, Exclamation, Information };

// The style value of the suite's message calls, taken apart: buttons (0 OK,
// 1 OK/Cancel, 2 Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel),
// icon (16 stop, 32 question, 48 exclamation, 64 information) and default
// button (256 second, 512 third). The programs use 22 for a stop message: the
// button bits 6 and 7 name no set and mean OK.
struct MsgStyle {
    QList<MsgResult> buttons;
    MsgIcon icon = MsgIcon::None;
    MsgResult defaultButton = MsgResult::Ok;

    static MsgStyle fromValue(int style);
};

// What a message box was asked to show.
struct MsgRequest {
    int style = 0;
    QString title;
    QString text;       // as the caller wrote it (lines may be separated by carriage returns)
    MsgStyle parsed;
};

// Every message box of the program goes through here, so that tests can
// answer them and all boxes look alike.
class MessageService {
public:
    using Answerer = std::function<MsgResult(const MsgRequest&)>;

    static MsgResult show(const QString& text, int style, const QString& title, QWidget* parent = nullptr);

    // Replaces the real boxes (tests); an empty function restores them.
    static void setAnswerer(Answerer answerer);
    static bool hasAnswerer();
};

// Installs an answerer for the lifetime of the object and restores the
// previous one afterwards.
class ScopedAnswerer {
public:
    explicit ScopedAnswerer(MessageService::Answerer answerer);
    ~ScopedAnswerer();
    ScopedAnswerer(const ScopedAnswerer&) = delete;
    ScopedAnswerer& operator=(const ScopedAnswerer&) = delete;

private:
    MessageService::Answerer m_previous;
};

}  // namespace platform
