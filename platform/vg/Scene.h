// The scene of a form: fills the form and holds the style set that styles
// every control in it. Swapping the set restyles the whole form at once.
#pragma once

#include "StyleSet.h"

#include <QWidget>

namespace vg {

class Scene : public QWidget {
    Q_OBJECT
public:
    explicit Scene(QWidget* parent);

    // Applies `set` to the scene and everything in it; nullptr removes every
    // look. The set must outlive its use.
    void SetStyle(const StyleSet* set);
    const StyleSet* Style() const { return style_; }

private:
    const StyleSet* style_ = nullptr;
};

} // namespace vg
