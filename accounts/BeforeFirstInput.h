#pragma once

#include <QObject>

#include <functional>

namespace voz {

// Runs `work` once, before the application hands on the next key, click or
// wheel turn, unless `run()` came first. Work put off until after a paint is
// then still done before the user can act on what it shows.
class BeforeFirstInput : public QObject {
public:
    BeforeFirstInput(std::function<void()> work, QObject* parent);
    ~BeforeFirstInput() override;

    void run();
    void cancel();
    bool pending() const { return static_cast<bool>(m_work); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_work;
};

}  // namespace voz
