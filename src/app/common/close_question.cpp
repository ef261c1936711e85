// Close questions kept on the windows they belong to.
#include "app/common/close_question.h"

#include <QObject>
#include <QWidget>

namespace orvex {

namespace {

// A child object of the window: it goes with the window.
class CloseQuestionHolder : public QObject {
public:
    CloseQuestionHolder(QWidget* window, std::function<bool()> question)
        : QObject(window), question_(std::move(question)) {
        // The class has no Q_OBJECT, so findChild knows the holder by this name alone; no other
        // direct child of the window may use it.
        setObjectName(QStringLiteral("closeQuestion"));
    }
    bool Ask() { return !question_ || question_(); }
    void Set(std::function<bool()> question) { question_ = std::move(question); }
    // An answer given ahead, good for one close.
    bool agreed = false;

private:
    std::function<bool()> question_;
};

// Direct children only, so a child window's question is not taken for its parent's.
CloseQuestionHolder* HolderOf(QWidget* window) {
    return window == nullptr ? nullptr
                             : window->findChild<CloseQuestionHolder*>(
                                   QStringLiteral("closeQuestion"), Qt::FindDirectChildrenOnly);
}

} // namespace

void SetCloseQuestion(QWidget* window, std::function<bool()> question) {
    if (CloseQuestionHolder* h = HolderOf(window)) {
        h->Set(std::move(question));
    } else if (window != nullptr) {
        // Not leaked: the window owns it as its parent.
        new CloseQuestionHolder(window, std::move(question));
    }
}

bool MayCloseWindow(QWidget* window) {
    CloseQuestionHolder* h = HolderOf(window);
    if (h == nullptr) {
        return true;
    }
    if (h->agreed) {
        // Used up here, so that if the window stays open after all, the next close asks again.
        h->agreed = false;
        return true;
    }
    return h->Ask();
}

bool AskCloseQuestion(QWidget* window) {
    CloseQuestionHolder* h = HolderOf(window);
    if (h == nullptr) {
        return true;
    }
    // A No is stored too and overwrites an earlier Yes.
    h->agreed = h->Ask();
    return h->agreed;
}

void ForgetCloseAnswer(QWidget* window) {
    if (CloseQuestionHolder* h = HolderOf(window)) {
        h->agreed = false;
    }
}

} // namespace orvex
