// Dialogs for tests: records every text shown and answers questions and file choices from queues.
#pragma once

#include "engine/sysex/dialogs.h"

#include <deque>
#include <string>
#include <vector>

namespace orvex::testing {

class ScriptedDialogs : public Dialogs {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }

    bool AskYesNo(const std::string& question, const std::string& ownerCaption) override {
        questions.push_back(question);
        captions.push_back(ownerCaption);
        if (answers.empty()) {
            return false;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::string SelectFile(const std::string& title, const std::string& fileName, DialogMode mode,
                           FileKindSet kinds) override {
        (void)fileName;
        (void)mode;
        (void)kinds;
        fileTitles.push_back(title);
        if (files.empty()) {
            return NoFile;
        }
        std::string f = files.front();
        files.pop_front();
        return f;
    }

    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<std::string> captions;
    std::vector<std::string> fileTitles;
    std::deque<bool> answers;
    std::deque<std::string> files;
};

} // namespace orvex::testing
