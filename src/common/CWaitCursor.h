#pragma once

// Puts the hourglass over the whole application and takes it away again on every path out of the
// scope that owns it, failures included.
class CWaitCursor
{
public:
    static constexpr int Hourglass = 11;
    static constexpr int Default = 0;

    CWaitCursor() = default;
    ~CWaitCursor() { Restore(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

    // Any pointer code but 0 shows the busy cursor; 0 shows the normal one.
    void SetCursor(int nPointer);
    // Back to the pointer that was in force when this object was made; safe to call twice.
    void Restore();

private:
    int m_pushed = 0;
};
