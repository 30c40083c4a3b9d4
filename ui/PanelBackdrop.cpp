/*
 * Forwards each mouse press on the backdrop to onClick, when set; the factory allocates one on the
 * heap.
 */
#include "ui/PanelBackdrop.h"

PanelBackdrop::~PanelBackdrop() = default;

void PanelBackdrop::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

std::unique_ptr<PanelBackdrop> makePanelBackdrop()
{
    return std::make_unique<PanelBackdrop>();
}
