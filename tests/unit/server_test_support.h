// Helpers shared by the language server's tests.
#pragma once

#include <streambuf>
#include <string>

// Gives its text one byte per read, so that every frame arrives split.
class TrickleBuffer : public std::streambuf {
  public:
    explicit TrickleBuffer(std::string text) : text(std::move(text)) {}

  protected:
    int_type underflow() override {
        if (next == text.size()) {
            return traits_type::eof();
        }
        current = text[next++];
        setg(&current, &current, &current + 1);
        return traits_type::to_int_type(current);
    }

  private:
    std::string text;
    std::size_t next = 0;
    char current = 0;
};
