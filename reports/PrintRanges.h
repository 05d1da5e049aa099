#pragma once

#include <QString>

namespace reports {

// The ranges last chosen in the print selection dialog (GLSPAR rows of
// frmVOZ010S), kept program-wide once loaded.
struct PrintRanges {
    QString CodeFrom;
    QString CodeTo;
    QString NameContains;
    QString SortFrom;
    QString SortTo;
    QString Paper;      // the paper list's key: "A1", "A2", "B1", "B2", "C1"
};

PrintRanges& printRanges();

// The owner and labels of the remembered rows.
inline constexpr const char* kPrintForm = "frmVOZ010S";
inline constexpr const char* kCodeLabel = "科目代號";
inline constexpr const char* kNameLabel = "科目名稱";
inline constexpr const char* kSortLabel = "分類代碼";
inline constexpr const char* kPaperLabel = "紙張";

// Reads the remembered rows into printRanges(); absent rows give empty values.
void LoadPrintRanges();

// The record selection of the chart for the ranges; every value is a quoted
// literal of the formula language.
QString ChartSelectionFormula(const PrintRanges& ranges);

}  // namespace reports
