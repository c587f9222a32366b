/*
 * Each scripting call appends one DialogAnswer to script_ and returns the object, so calls chain
 * and their order is the order in which dialogs use them. Whatever the script reports through
 * onProblem becomes a test failure.
 */
#include "DialogResponder.h"

#include <gtest/gtest.h>

DialogResponder::DialogResponder() : script_(std::make_unique<DialogScript>())
{
    // ADD_FAILURE marks the test failed without leaving the callback, so the dialog code that
    // reported the problem carries on.
    script_->onProblem = [](const DialogRecord& record, const QString& problem) {
        ADD_FAILURE() << "dialog \"" << record.caption.toStdString() << "\" (" << record.text.toStdString()
                      << "): " << problem.toStdString();
    };
}

DialogResponder::~DialogResponder()
{
    // Runs before script_ is freed, so answers left over are still readable; one failure per
    // answer.
    for (const DialogAnswer& unused : script_->pending())
        ADD_FAILURE() << "scripted answer not used: " << unused.toLine().toStdString();
}

DialogResponder& DialogResponder::add(const DialogAnswer& answer)
{
    script_->add(answer);
    return *this;
}

DialogResponder& DialogResponder::add(DialogAnswer::Kind kind, const QString& value)
{
    return add(DialogAnswer{kind, value});
}

DialogResponder& DialogResponder::answer(const QString& buttonCaption)
{
    return add(DialogAnswer::Kind::Button, buttonCaption);
}

DialogResponder& DialogResponder::answerEscape()
{
    return add(DialogAnswer::Kind::Escape);
}

DialogResponder& DialogResponder::answerClose()
{
    return add(DialogAnswer::Kind::Close);
}

DialogResponder& DialogResponder::chooseFile(const QString& path)
{
    return add(DialogAnswer::Kind::ChooseFile, path);
}

DialogResponder& DialogResponder::cancelFile()
{
    return add(DialogAnswer::Kind::CancelFile);
}
