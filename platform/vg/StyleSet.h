// A style set: one complete look for the controls of a form, held as a Qt
// style sheet. Looks are selected by widget class (vg--Button, ...), by
// object name, and by the named look a control asks for
// ([styleLookup="ToolTopStyle1"]).
#pragma once

#include <QString>

namespace vg {

class StyleSet {
public:
    StyleSet() = default;
    StyleSet(QString name, QString sheet) : name_(std::move(name)), sheet_(std::move(sheet)) {}

    // Reads the sheet from a file or a resource (":/..."); an unreadable
    // file gives an empty sheet, which leaves every control its class look.
    static StyleSet FromFile(QString name, const QString& path);

    const QString& Name() const { return name_; }
    const QString& Sheet() const { return sheet_; }

private:
    QString name_;
    QString sheet_;
};

} // namespace vg
