#pragma once

#include "store/Status.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A sequential byte stream: how long binary values (the class tree text) travel between
// the caller and a query object.
class ISequentialStream {
public:
    // Copies up to n bytes; kStatusShortRead when fewer than n were available.
    virtual Status Read(void* buffer, std::size_t n, std::size_t* read) = 0;
    virtual Status Write(const void* data, std::size_t n, std::size_t* written) = 0;

protected:
    ~ISequentialStream() = default;
};

// A growable memory buffer with its write position at the end and its own read position.
// It lives on the caller's stack; the reference count is kept for callers that hand it on
// as a counted object, and never deletes it.
class CMemoryStream final : public ISequentialStream {
public:
    enum class Interface { Unknown, SequentialStream, Other };

    Status QueryInterface(Interface id, void** object);
    std::uint32_t AddRef() { return ++m_refs; }
    std::uint32_t Release() { return m_refs > 0 ? --m_refs : 0; }

    Status Read(void* buffer, std::size_t n, std::size_t* read) override;
    // On a buffer that cannot grow the stream is emptied and kStatusOutOfMemory returned.
    Status Write(const void* data, std::size_t n, std::size_t* written) override;

    void Clear();
    void Rewind() { m_readPos = 0; }
    void Assign(const void* data, std::size_t n);
    std::size_t Size() const { return m_buffer.size(); }
    const std::vector<std::uint8_t>& Bytes() const { return m_buffer; }

private:
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_readPos = 0;
    std::uint32_t m_refs = 0;
};
