#pragma once

// The errors of the backend client. The text form of each (what()) is exactly its message.

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/api/records.h"

namespace kivo {

class ApiException : public std::exception {
 public:
  explicit ApiException(std::string message) : _message(std::move(message)) {}
  const std::string& message() const { return _message; }
  const char* what() const noexcept override { return _message.c_str(); }

 private:
  std::string _message;
};

// Status 402 of the tunnel configuration request.
class SubscriptionRequiredException : public ApiException {
 public:
  using ApiException::ApiException;
};

// Status 409 of the tunnel configuration request: the account's devices and its limit.
class DeviceLimitException : public ApiException {
 public:
  DeviceLimitException(std::string message, std::vector<AwgDevice> devices, int64_t limit = 3)
      : ApiException(std::move(message)), _devices(std::move(devices)), _limit(limit) {}
  const std::vector<AwgDevice>& devices() const { return _devices; }
  int64_t limit() const { return _limit; }

 private:
  std::vector<AwgDevice> _devices;
  int64_t _limit;
};

// The refusal of an update; deliberately no ApiException.
class UpdateIntegrityException : public std::exception {
 public:
  explicit UpdateIntegrityException(std::string message) : _message(std::move(message)) {}
  const std::string& message() const { return _message; }
  const char* what() const noexcept override { return _message.c_str(); }

 private:
  std::string _message;
};

}  // namespace kivo
