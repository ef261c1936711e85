// Dialogs for tests: records every text shown and answers questions and file choices from queues.
#pragma once

#include "engine/sysex/dialogs.h"

#include <deque>
#include <string>
#include <vector>

namespace orvex::testing {

// `Base` is Dialogs or an interface derived from it (the GUI tests' window dialogs).
template <typename Base = Dialogs>
class BasicScriptedDialogs : public Base {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    // Recorded among the messages too, and apart, so tests see which were information.
    void ShowInformation(const std::string& text) override {
        this->ShowMessage(text);
        informations.push_back(text);
    }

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

    int AskExternalWave(int kind, const std::string& info,
                        const std::vector<ExternalWaveChoice>& choices) override {
        waveKinds.push_back(kind);
        waveInfos.push_back(info);
        waveChoices.push_back(choices);
        if (waveAnswers.empty()) {
            return 0;
        }
        const int answer = waveAnswers.front();
        waveAnswers.pop_front();
        return answer;
    }

    std::vector<std::string> messages;
    std::vector<std::string> informations;
    std::vector<std::string> questions;
    std::vector<std::string> captions;
    std::vector<std::string> fileTitles;
    std::deque<bool> answers;
    std::deque<std::string> files;
    // The external-wave questions asked, and the group ids to answer them with (0 when empty).
    std::vector<int> waveKinds;
    std::vector<std::string> waveInfos;
    std::vector<std::vector<ExternalWaveChoice>> waveChoices;
    std::deque<int> waveAnswers;
};

using ScriptedDialogs = BasicScriptedDialogs<>;

} // namespace orvex::testing
