#include "editor/TextFieldKeys.h"

#include <algorithm>
#include <vector>

namespace
{
    /** The label whose in-place editor the box is, if it is one. */
    juce::Label* labelShowing (juce::TextEditor& box)
    {
        auto* label = dynamic_cast<juce::Label*> (box.getParentComponent());
        return label != nullptr && label->getCurrentTextEditor() == &box ? label : nullptr;
    }

    bool canEdit (juce::Component& c)
    {
        if (! c.isShowing() || ! c.isEnabled())
            return false;

        if (auto* label = dynamic_cast<juce::Label*> (&c))
            return label->isEditable();

        auto* box = dynamic_cast<juce::TextEditor*> (&c);
        return box != nullptr && ! box->isReadOnly() && labelShowing (*box) == nullptr;
    }

    void collectFields (juce::Component& parent, juce::Array<juce::Component*>& fields)
    {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible())
                continue;

            if (canEdit (*child))
                fields.add (child);
            else
                collectFields (*child, fields);
        }
    }

    void startEditing (juce::Component& field)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&field))
        {
            label->showEditor();
        }
        else if (auto* box = dynamic_cast<juce::TextEditor*> (&field))
        {
            box->grabKeyboardFocus();
            box->selectAll();
        }
    }

    /** Return or Escape: a label commits or puts back its text and closes the box, a plain
        box takes the key as its own handling does; the box may be gone afterwards. Then the
        editor has the keys again: a label's closed box leaves nothing focused, and a window
        whose own component gets the keys would keep the next one from the editor. */
    void leave (juce::TextEditor& box, const juce::KeyPress& key, juce::Component& editor,
                const juce::String& textOnEntry, bool handBack)
    {
        const juce::Component::SafePointer<juce::Component> safeEditor (&editor);
        const auto escape = key.isKeyCode (juce::KeyPress::escapeKey);

        // Closed here and now: the box would tell its label through a posted message, and a
        // busy host hands over the next key or click first, while the label still edits and
        // holds the window modal (a second Escape, a click on Save).
        if (auto* label = labelShowing (box))
            label->hideEditor (escape);
        else
        {
            // A plain box applies its text as it is typed: Escape puts back what it held.
            if (escape)
                box.setText (textOnEntry, true);

            box.keyPressed (key);
        }

        if (handBack && safeEditor != nullptr && safeEditor->isShowing())
            safeEditor->grabKeyboardFocus();
    }
}

namespace TextFieldKeys
{
    juce::Component& fieldOf (juce::TextEditor& box)
    {
        if (auto* label = labelShowing (box))
            return *label;
        return box;
    }

    bool anyEditing (const juce::Component& editor)
    {
        const auto* window = editor.getTopLevelComponent();
        const auto inWindow = [window] (const juce::Component* c) { return c != nullptr && (c == window || window->isParentOf (c)); };

        if (auto* box = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()))
            if (! box->isReadOnly() && inWindow (box))
                return true;

        // A label edits in place as a modal component: its box may not have the focus yet.
        auto& modal = *juce::ModalComponentManager::getInstance();
        for (int i = 0; i < modal.getNumModalComponents(); ++i)
            if (auto* label = dynamic_cast<juce::Label*> (modal.getModalComponent (i)))
                if (label->isBeingEdited() && inWindow (label))
                    return true;

        return false;
    }

    juce::Array<juce::Component*> fieldsAround (juce::Component& field)
    {
        auto* scope = field.getParentComponent();
        while (scope != nullptr && scope->getParentComponent() != nullptr
               && ! scope->isFocusContainer() && ! scope->isCurrentlyModal (false))
            scope = scope->getParentComponent();

        juce::Array<juce::Component*> fields;
        if (scope == nullptr)
            return fields;
        collectFields (*scope, fields);

        // Reading order: a field whose middle lies within the first one's height of a row
        // belongs to that row.
        std::vector<juce::Component*> sorted (fields.begin(), fields.end());
        std::stable_sort (sorted.begin(), sorted.end(), [] (auto* a, auto* b)
        {
            return a->getScreenBounds().getCentreY() < b->getScreenBounds().getCentreY();
        });

        juce::Array<juce::Component*> ordered;
        for (size_t start = 0; start < sorted.size();)
        {
            const auto first = sorted[start]->getScreenBounds();
            auto end = start + 1;
            while (end < sorted.size() && sorted[end]->getScreenBounds().getCentreY() - first.getCentreY() <= first.getHeight() / 2)
                ++end;

            std::stable_sort (sorted.begin() + (long) start, sorted.begin() + (long) end, [] (auto* a, auto* b)
            {
                return a->getScreenX() < b->getScreenX();
            });
            for (auto i = start; i < end; ++i)
                ordered.add (sorted[i]);
            start = end;
        }
        return ordered;
    }

    bool keyPressed (juce::TextEditor& box, const juce::KeyPress& key, juce::Component& editor,
                     const juce::String& textOnEntry)
    {
        const auto mods = key.getModifiers();
        if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
            return false;

        if (key.isKeyCode (juce::KeyPress::tabKey))
        {
            auto& field = fieldOf (box);
            const auto fields = fieldsAround (field);
            const auto index = fields.indexOf (&field);

            juce::Component::SafePointer<juce::Component> next;
            if (index >= 0 && fields.size() > 1)
                next = fields[(index + (mods.isShiftDown() ? fields.size() - 1 : 1)) % fields.size()];

            const juce::Component::SafePointer<juce::Component> safeEditor (&editor);
            leave (box, juce::KeyPress (juce::KeyPress::returnKey), editor, textOnEntry, false);
            if (next != nullptr && canEdit (*next))
                startEditing (*next);
            else if (safeEditor != nullptr && safeEditor->isShowing())
                safeEditor->grabKeyboardFocus();
            return true;
        }

        if (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::escapeKey))
        {
            leave (box, juce::KeyPress (key.getKeyCode()), editor, textOnEntry, true);
            return true;
        }

        return false;
    }
}
