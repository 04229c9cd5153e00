#pragma once

#include "Interaction.h"

#include <QList>
#include <QString>
#include <QStringList>

// Records every message box and file dialog and answers them from a script, so no test waits on a
// modal window. Installed for its lifetime.
class ScriptedInteraction final : public Interaction::Handler
{
public:
    struct Message
    {
        Interaction::MessageRequest request;
        Interaction::Answer answer;
    };
    struct FileDialog
    {
        Interaction::FileRequest request;
        QString answer;
    };

    ScriptedInteraction() { Interaction::setHandler(this); }
    ~ScriptedInteraction() override { Interaction::setHandler(nullptr); }

    // Answers for the next questions, in order; Ok (or No for a Yes/No box) once the script runs out.
    void answerMessages(QList<Interaction::Answer> answers) { m_messageAnswers += answers; }
    // Paths for the next file dialogs, in order; an empty string cancels. Cancel once the script runs out.
    void answerFiles(QStringList paths) { m_fileAnswers += paths; }

    Interaction::Answer message(const Interaction::MessageRequest& request, QWidget*) override
    {
        Interaction::Answer answer = request.buttons == Interaction::Buttons::YesNo ? Interaction::Answer::No
                                                                                    : Interaction::Answer::Ok;
        if (!m_messageAnswers.isEmpty())
            answer = m_messageAnswers.takeFirst();
        messages.append({request, answer});
        return answer;
    }

    QString fileName(const Interaction::FileRequest& request, QWidget*) override
    {
        QString answer;
        if (!m_fileAnswers.isEmpty())
            answer = m_fileAnswers.takeFirst();
        fileDialogs.append({request, answer});
        return answer;
    }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const Message& m : messages)
            texts << m.request.text;
        return texts;
    }

    void clear()
    {
        messages.clear();
        fileDialogs.clear();
    }

    QList<Message> messages;
    QList<FileDialog> fileDialogs;

private:
    QList<Interaction::Answer> m_messageAnswers;
    QStringList m_fileAnswers;
};
