// vost/snes/smp.hpp - opcode table of the SNES sound processor (an SPC700)
// SNESSMP::opcodeInfo[op] gives the mnemonic and addressing mode of opcode byte op, for every
// byte 0 to 255 (each is a defined instruction). name is the lower-case mnemonic (two to five
// characters) padded with spaces to exactly five and followed by a NUL, so names line up in a
// listing ("nop  ", "tcall"); bit-numbered families carry the digit in the mnemonic ("set0",
// "bbc7"), one opcode per bit. mode is one of the unnamed enumerators below. The table carries
// no operand lengths, syntax or cycle counts.
// Constant data with static storage, readable from any thread; there are no functions.
#ifndef VOST_SNES_SMP_HPP
#define VOST_SNES_SMP_HPP

#include "vost/detail/abi.hpp"

VOST_NAMESPACE_BEGIN

struct SNESSMP {
  // clang-format off
  // Addressing modes, the values stored in OpcodeInfo::mode.
  enum : unsigned {
    Implied, TVector, Direct, DirectRelative, ADirect, AAbsolute, AIX, AIDirectX, AConstant,
    DirectDirect, CAbsoluteBit, Absolute, P, AbsoluteA, Relative, ADirectX, AAbsoluteX, AAbsoluteY,
    AIDirectY, DirectConstant, IXIY, DirectX, A, X, XAbsolute, IAbsoluteX, CNAbsoluteBit, XDirect,
    PVector, YaDirect, XA, YAbsolute, Y, AX, YDirect, YConstant, XSp, YaX, IXPA, SpX, AIXP,
    DirectA, IXA, IDirectXA, XConstant, AbsoluteX, AbsoluteBitC, DirectY, AbsoluteY, Ya, DirectXA,
    AbsoluteXA, AbsoluteYA, IDirectYA, DirectYX, DirectYa, DirectXY, AY, DirectXRelative, XDirectY,
    YDirectX, YA, YRelative
  };

  struct OpcodeInfo {
    char name[6];
    unsigned mode;
  };

  // Row n describes opcode n.
  static constexpr OpcodeInfo opcodeInfo[256] = {
      /* 00 */ {"nop  ", Implied}, {"tcall", TVector}, {"set0 ", Direct}, {"bbs0 ", DirectRelative},
      /* 04 */ {"or   ", ADirect}, {"or   ", AAbsolute}, {"or   ", AIX}, {"or   ", AIDirectX},
      /* 08 */ {"or   ", AConstant}, {"or   ", DirectDirect}, {"or1  ", CAbsoluteBit}, {"asl  ", Direct},
      /* 0C */ {"asl  ", Absolute}, {"push ", P}, {"tset ", AbsoluteA}, {"brk  ", Implied},
      /* 10 */ {"bpl  ", Relative}, {"tcall", TVector}, {"clr0 ", Direct}, {"bbc0 ", DirectRelative},
      /* 14 */ {"or   ", ADirectX}, {"or   ", AAbsoluteX}, {"or   ", AAbsoluteY}, {"or   ", AIDirectY},
      /* 18 */ {"or   ", DirectConstant}, {"or   ", IXIY}, {"decw ", Direct}, {"asl  ", DirectX},
      /* 1C */ {"asl  ", A}, {"dec  ", X}, {"cmp  ", XAbsolute}, {"jmp  ", IAbsoluteX},
      /* 20 */ {"clrp ", Implied}, {"tcall", TVector}, {"set1 ", Direct}, {"bbs1 ", DirectRelative},
      /* 24 */ {"and  ", ADirect}, {"and  ", AAbsolute}, {"and  ", AIX}, {"and  ", AIDirectX},
      /* 28 */ {"and  ", AConstant}, {"and  ", DirectDirect}, {"or1  ", CNAbsoluteBit}, {"rol  ", Direct},
      /* 2C */ {"rol  ", Absolute}, {"push ", A}, {"cbne ", DirectRelative}, {"bra  ", Relative},
      /* 30 */ {"bmi  ", Relative}, {"tcall", TVector}, {"clr1 ", Direct}, {"bbc1 ", DirectRelative},
      /* 34 */ {"and  ", ADirectX}, {"and  ", AAbsoluteX}, {"and  ", AAbsoluteY}, {"and  ", AIDirectY},
      /* 38 */ {"and  ", DirectConstant}, {"and  ", IXIY}, {"incw ", Direct}, {"rol  ", DirectX},
      /* 3C */ {"rol  ", A}, {"inc  ", X}, {"cmp  ", XDirect}, {"call ", Absolute},
      /* 40 */ {"setp ", Implied}, {"tcall", TVector}, {"set2 ", Direct}, {"bbs2 ", DirectRelative},
      /* 44 */ {"eor  ", ADirect}, {"eor  ", AAbsolute}, {"eor  ", AIX}, {"eor  ", AIDirectX},
      /* 48 */ {"eor  ", AConstant}, {"eor  ", DirectDirect}, {"and1 ", CAbsoluteBit}, {"lsr  ", Direct},
      /* 4C */ {"lsr  ", Absolute}, {"push ", X}, {"tclr ", AbsoluteA}, {"pcall", PVector},
      /* 50 */ {"bvc  ", Relative}, {"tcall", TVector}, {"clr2 ", Direct}, {"bbc2 ", DirectRelative},
      /* 54 */ {"eor  ", ADirectX}, {"eor  ", AAbsoluteX}, {"eor  ", AAbsoluteY}, {"eor  ", AIDirectY},
      /* 58 */ {"eor  ", DirectConstant}, {"eor  ", IXIY}, {"cmpw ", YaDirect}, {"lsr  ", DirectX},
      /* 5C */ {"lsr  ", A}, {"mov  ", XA}, {"cmp  ", YAbsolute}, {"jmp  ", Absolute},
      /* 60 */ {"clrc ", Implied}, {"tcall", TVector}, {"set3 ", Direct}, {"bbs3 ", DirectRelative},
      /* 64 */ {"cmp  ", ADirect}, {"cmp  ", AAbsolute}, {"cmp  ", AIX}, {"cmp  ", AIDirectX},
      /* 68 */ {"cmp  ", AConstant}, {"cmp  ", DirectDirect}, {"and1 ", CNAbsoluteBit}, {"ror  ", Direct},
      /* 6C */ {"ror  ", Absolute}, {"push ", Y}, {"dbnz ", DirectRelative}, {"ret  ", Implied},
      /* 70 */ {"bvs  ", Relative}, {"tcall", TVector}, {"clr3 ", Direct}, {"bbc3 ", DirectRelative},
      /* 74 */ {"cmp  ", ADirectX}, {"cmp  ", AAbsoluteX}, {"cmp  ", AAbsoluteY}, {"cmp  ", AIDirectY},
      /* 78 */ {"cmp  ", DirectConstant}, {"cmp  ", IXIY}, {"addw ", YaDirect}, {"ror  ", DirectX},
      /* 7C */ {"ror  ", A}, {"mov  ", AX}, {"cmp  ", YDirect}, {"reti ", Implied},
      /* 80 */ {"setc ", Implied}, {"tcall", TVector}, {"set4 ", Direct}, {"bbs4 ", DirectRelative},
      /* 84 */ {"adc  ", ADirect}, {"adc  ", AAbsolute}, {"adc  ", AIX}, {"adc  ", AIDirectX},
      /* 88 */ {"adc  ", AConstant}, {"adc  ", DirectDirect}, {"eor1 ", CAbsoluteBit}, {"dec  ", Direct},
      /* 8C */ {"dec  ", Absolute}, {"mov  ", YConstant}, {"pop  ", P}, {"mov  ", DirectConstant},
      /* 90 */ {"bcc  ", Relative}, {"tcall", TVector}, {"clr4 ", Direct}, {"bbc4 ", DirectRelative},
      /* 94 */ {"adc  ", ADirectX}, {"adc  ", AAbsoluteX}, {"adc  ", AAbsoluteY}, {"adc  ", AIDirectY},
      /* 98 */ {"adc  ", DirectConstant}, {"adc  ", IXIY}, {"subw ", YaDirect}, {"dec  ", DirectX},
      /* 9C */ {"dec  ", A}, {"mov  ", XSp}, {"div  ", YaX}, {"xcn  ", A},
      /* A0 */ {"ei   ", Implied}, {"tcall", TVector}, {"set5 ", Direct}, {"bbs5 ", DirectRelative},
      /* A4 */ {"sbc  ", ADirect}, {"sbc  ", AAbsolute}, {"sbc  ", AIX}, {"sbc  ", AIDirectX},
      /* A8 */ {"sbc  ", AConstant}, {"sbc  ", DirectDirect}, {"mov1 ", CAbsoluteBit}, {"inc  ", Direct},
      /* AC */ {"inc  ", Absolute}, {"cmp  ", YConstant}, {"pop  ", A}, {"mov  ", IXPA},
      /* B0 */ {"bcs  ", Relative}, {"tcall", TVector}, {"clr5 ", Direct}, {"bbc5 ", DirectRelative},
      /* B4 */ {"sbc  ", ADirectX}, {"sbc  ", AAbsoluteX}, {"sbc  ", AAbsoluteY}, {"sbc  ", AIDirectY},
      /* B8 */ {"sbc  ", DirectConstant}, {"sbc  ", IXIY}, {"movw ", YaDirect}, {"inc  ", DirectX},
      /* BC */ {"inc  ", A}, {"mov  ", SpX}, {"das  ", A}, {"mov  ", AIXP},
      /* C0 */ {"di   ", Implied}, {"tcall", TVector}, {"set6 ", Direct}, {"bbs6 ", DirectRelative},
      /* C4 */ {"mov  ", DirectA}, {"mov  ", AbsoluteA}, {"mov  ", IXA}, {"mov  ", IDirectXA},
      /* C8 */ {"cmp  ", XConstant}, {"mov  ", AbsoluteX}, {"mov1 ", AbsoluteBitC}, {"mov  ", DirectY},
      /* CC */ {"mov  ", AbsoluteY}, {"mov  ", XConstant}, {"pop  ", X}, {"mul  ", Ya},
      /* D0 */ {"bne  ", Relative}, {"tcall", TVector}, {"clr6 ", Direct}, {"bbc6 ", DirectRelative},
      /* D4 */ {"mov  ", DirectXA}, {"mov  ", AbsoluteXA}, {"mov  ", AbsoluteYA}, {"mov  ", IDirectYA},
      /* D8 */ {"mov  ", DirectX}, {"mov  ", DirectYX}, {"movw ", DirectYa}, {"mov  ", DirectXY},
      /* DC */ {"dec  ", Y}, {"mov  ", AY}, {"cbne ", DirectXRelative}, {"daa  ", A},
      /* E0 */ {"clrv ", Implied}, {"tcall", TVector}, {"set7 ", Direct}, {"bbs7 ", DirectRelative},
      /* E4 */ {"mov  ", ADirect}, {"mov  ", AAbsolute}, {"mov  ", AIX}, {"mov  ", AIDirectX},
      /* E8 */ {"mov  ", AConstant}, {"mov  ", XAbsolute}, {"not1 ", CAbsoluteBit}, {"mov  ", YDirect},
      /* EC */ {"mov  ", YAbsolute}, {"notc ", Implied}, {"pop  ", Y}, {"sleep", Implied},
      /* F0 */ {"beq  ", Relative}, {"tcall", TVector}, {"clr7 ", Direct}, {"bbc7 ", DirectRelative},
      /* F4 */ {"mov  ", ADirectX}, {"mov  ", AAbsoluteX}, {"mov  ", AAbsoluteY}, {"mov  ", AIDirectY},
      /* F8 */ {"mov  ", XDirect}, {"mov  ", XDirectY}, {"mov  ", DirectDirect}, {"mov  ", YDirectX},
      /* FC */ {"inc  ", Y}, {"mov  ", YA}, {"dbnz ", YRelative}, {"stop ", Implied},
  };
  // clang-format on
};

VOST_NAMESPACE_END

#endif
