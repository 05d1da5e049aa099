#pragma once

#include <QString>

class QWidget;

namespace voz {

// The company tag "【unify no.account name】" of the logged-in company.
QString CompanyTag();

// Appends the company tag to a screen's caption; the suite's programs also
// find each other's windows by it.
void SetFormTitle(QWidget* form);

// The caption of one of the program's further screens: the program's title,
// the screen's name and the company tag ("會計科目檔－表單輸入【…】"), so that
// it is told apart from the main screen yet found with it.
QString ScreenTitle(const QString& screen);

}  // namespace voz
