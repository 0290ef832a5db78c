#pragma once

// The state of the three lock keys, for the status bar.
class ILockKeys {
public:
    virtual ~ILockKeys() = default;
    virtual bool CapsLock() const = 0;
    virtual bool NumLock() const = 0;
    virtual bool ScrollLock() const = 0;
};

// The X server's keyboard indicators; all off where there is no X display.
class CX11LockKeys final : public ILockKeys {
public:
    CX11LockKeys();
    bool CapsLock() const override;
    bool NumLock() const override;
    bool ScrollLock() const override;

private:
    bool Indicator(unsigned long atom) const;
    void* m_display = nullptr;
    unsigned long m_caps = 0;
    unsigned long m_num = 0;
    unsigned long m_scroll = 0;
};
