#include "store/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

Status CMemoryStream::QueryInterface(Interface id, void** object) {
    if (object == nullptr) {
        return kStatusInvalidPointer;
    }
    if (id == Interface::Unknown || id == Interface::SequentialStream) {
        *object = this;
        AddRef();
        return kStatusOk;
    }
    *object = nullptr;
    return kStatusNoInterface;
}

Status CMemoryStream::Read(void* buffer, std::size_t n, std::size_t* read) {
    if (buffer == nullptr) {
        return kStatusInvalidPointer;
    }
    const std::size_t left = m_buffer.size() - std::min(m_readPos, m_buffer.size());
    const std::size_t count = std::min(n, left);
    if (count > 0) {
        std::memcpy(buffer, m_buffer.data() + m_readPos, count);
        m_readPos += count;
    }
    if (read != nullptr) {
        *read = count;
    }
    return count < n ? kStatusShortRead : kStatusOk;
}

Status CMemoryStream::Write(const void* data, std::size_t n, std::size_t* written) {
    if (data == nullptr) {
        return kStatusInvalidPointer;
    }
    if (written != nullptr) {
        *written = 0;
    }
    if (n == 0) {
        return kStatusOk;
    }
    const std::size_t old = m_buffer.size();
    try {
        if (n > m_buffer.max_size() - old) {
            throw std::length_error("stream too large");
        }
        m_buffer.resize(old + n);
    } catch (const std::exception&) {
        Clear();
        return kStatusOutOfMemory;
    }
    std::memcpy(m_buffer.data() + old, data, n);
    if (written != nullptr) {
        *written = n;
    }
    return kStatusOk;
}

void CMemoryStream::Clear() {
    std::vector<std::uint8_t>().swap(m_buffer);
    m_readPos = 0;
}

void CMemoryStream::Assign(const void* data, std::size_t n) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_buffer.assign(bytes, bytes + n);
    m_readPos = 0;
}
