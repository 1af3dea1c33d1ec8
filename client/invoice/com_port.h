#pragma once
// The serial port component of the invoice printer and of the printer
// service's test port: a port name ("COM1" ... "COM8", the device of each
// from the terminal's settings, client.ini [SerialPorts]), 9600 baud 8N1
// without flow control, opened for one operation and closed right after.
// Errors reach the caller as platform::SerialPortError.
#include <functional>
#include <string>
#include <string_view>

#include "platform/serial_port.h"

class ComPort {
 public:
  // "COM1" until another name is set.
  std::string Port = "COM1";
  int BaudRate = 9600;
  // Bytes have arrived (their count); Read takes them.
  std::function<void(int count)> OnRxChar;

  // Throws SerialPortError: a name that is no COM port of the terminal, or
  // a device that cannot be opened or is held by another program.
  void Open();
  void Close();
  bool Connected() const { return port_.isOpen(); }
  // Every byte within the port's time limit; the port must be open.
  void WriteStr(std::string_view bytes);
  // One operation: open, write every byte, close (also after an error).
  void Send(std::string_view bytes);
  // Up to `count` of the bytes that have arrived.
  std::string Read(int count);

 private:
  void takeArrived();
  platform::SerialPort port_;
  std::string arrived_;
};

// The device that a port name stands for ("COM3" -> the device of COM3 in
// the terminal's settings); empty for a name that is no COM port.
std::string comPortDevice(const std::string& name);
