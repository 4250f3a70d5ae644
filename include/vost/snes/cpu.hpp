// vost/snes/cpu.hpp - opcode table of the SNES main processor (a 65816)
// SNESCPU::opcodeInfo[op] gives the mnemonic and addressing mode of opcode byte op, for every
// byte 0 to 255 (each is a defined instruction). name is the three-letter lower-case mnemonic and
// a NUL; mode is one of the unnamed enumerators below. The table carries no operand lengths,
// syntax or cycle counts: for AccumConstant and IndexConstant the operand size follows the
// current accumulator or index register width, which the caller tracks.
// Constant data with static storage, readable from any thread; there are no functions.
#ifndef VOST_SNES_CPU_HPP
#define VOST_SNES_CPU_HPP

#include "vost/detail/abi.hpp"

VOST_NAMESPACE_BEGIN

struct SNESCPU {
  // clang-format off
  // Addressing modes, the values stored in OpcodeInfo::mode.
  enum : unsigned {
    Implied, Constant, AccumConstant, IndexConstant, Direct, DirectX, DirectY, IDirect, IDirectX,
    IDirectY, ILDirect, ILDirectY, Address, AddressX, AddressY, IAddressX, ILAddress, PAddress,
    PIAddress, Long, LongX, Stack, IStackY, BlockMove, RelativeShort, RelativeLong
  };

  struct OpcodeInfo {
    char name[4];
    unsigned mode;
  };

  // Row n describes opcode n.
  static constexpr OpcodeInfo opcodeInfo[256] = {
      /* 00 */ {"brk", Constant}, {"ora", IDirectX}, {"cop", Constant}, {"ora", Stack},
      /* 04 */ {"tsb", Direct}, {"ora", Direct}, {"asl", Direct}, {"ora", ILDirect},
      /* 08 */ {"php", Implied}, {"ora", AccumConstant}, {"asl", Implied}, {"phd", Implied},
      /* 0C */ {"tsb", Address}, {"ora", Address}, {"asl", Address}, {"ora", Long},
      /* 10 */ {"bpl", RelativeShort}, {"ora", IDirectY}, {"ora", IDirect}, {"ora", IStackY},
      /* 14 */ {"trb", Direct}, {"ora", DirectX}, {"asl", DirectX}, {"ora", ILDirectY},
      /* 18 */ {"clc", Implied}, {"ora", AddressY}, {"inc", Implied}, {"tcs", Implied},
      /* 1C */ {"trb", Address}, {"ora", AddressX}, {"asl", AddressX}, {"ora", LongX},
      /* 20 */ {"jsr", Address}, {"and", IDirectX}, {"jsl", Long}, {"and", Stack},
      /* 24 */ {"bit", Direct}, {"and", Direct}, {"rol", Direct}, {"and", ILDirect},
      /* 28 */ {"plp", Implied}, {"and", AccumConstant}, {"rol", Implied}, {"pld", Implied},
      /* 2C */ {"bit", Address}, {"and", Address}, {"rol", Address}, {"and", Long},
      /* 30 */ {"bmi", RelativeShort}, {"and", IDirectY}, {"and", IDirect}, {"and", IStackY},
      /* 34 */ {"bit", DirectX}, {"and", DirectX}, {"rol", DirectX}, {"and", ILDirectY},
      /* 38 */ {"sec", Implied}, {"and", AddressY}, {"dec", Implied}, {"tsc", Implied},
      /* 3C */ {"bit", AddressX}, {"and", AddressX}, {"rol", AddressX}, {"and", LongX},
      /* 40 */ {"rti", Implied}, {"eor", IDirectX}, {"wdm", Constant}, {"eor", Stack},
      /* 44 */ {"mvp", BlockMove}, {"eor", Direct}, {"lsr", Direct}, {"eor", ILDirect},
      /* 48 */ {"pha", Implied}, {"eor", AccumConstant}, {"lsr", Implied}, {"phk", Implied},
      /* 4C */ {"jmp", PAddress}, {"eor", Address}, {"lsr", Address}, {"eor", Long},
      /* 50 */ {"bvc", RelativeShort}, {"eor", IDirectY}, {"eor", IDirect}, {"eor", IStackY},
      /* 54 */ {"mvn", BlockMove}, {"eor", DirectX}, {"lsr", DirectX}, {"eor", ILDirectY},
      /* 58 */ {"cli", Implied}, {"eor", AddressY}, {"phy", Implied}, {"tcd", Implied},
      /* 5C */ {"jml", Long}, {"eor", AddressX}, {"lsr", AddressX}, {"eor", LongX},
      /* 60 */ {"rts", Implied}, {"adc", IDirectX}, {"per", Address}, {"adc", Stack},
      /* 64 */ {"stz", Direct}, {"adc", Direct}, {"ror", Direct}, {"adc", ILDirect},
      /* 68 */ {"pla", Implied}, {"adc", AccumConstant}, {"ror", Implied}, {"rtl", Implied},
      /* 6C */ {"jmp", PIAddress}, {"adc", Address}, {"ror", Address}, {"adc", Long},
      /* 70 */ {"bvs", RelativeShort}, {"adc", IDirectY}, {"adc", IDirect}, {"adc", IStackY},
      /* 74 */ {"stz", DirectX}, {"adc", DirectX}, {"ror", DirectX}, {"adc", ILDirectY},
      /* 78 */ {"sei", Implied}, {"adc", AddressY}, {"ply", Implied}, {"tdc", Implied},
      /* 7C */ {"jmp", IAddressX}, {"adc", AddressX}, {"ror", AddressX}, {"adc", LongX},
      /* 80 */ {"bra", RelativeShort}, {"sta", IDirectX}, {"brl", RelativeLong}, {"sta", Stack},
      /* 84 */ {"sty", Direct}, {"sta", Direct}, {"stx", Direct}, {"sta", ILDirect},
      /* 88 */ {"dey", Implied}, {"bit", AccumConstant}, {"txa", Implied}, {"phb", Implied},
      /* 8C */ {"sty", Address}, {"sta", Address}, {"stx", Address}, {"sta", Long},
      /* 90 */ {"bcc", RelativeShort}, {"sta", IDirectY}, {"sta", IDirect}, {"sta", IStackY},
      /* 94 */ {"sty", DirectX}, {"sta", DirectX}, {"stx", DirectY}, {"sta", ILDirectY},
      /* 98 */ {"tya", Implied}, {"sta", AddressY}, {"txs", Implied}, {"txy", Implied},
      /* 9C */ {"stz", Address}, {"sta", AddressX}, {"stz", AddressX}, {"sta", LongX},
      /* A0 */ {"ldy", IndexConstant}, {"lda", IDirectX}, {"ldx", IndexConstant}, {"lda", Stack},
      /* A4 */ {"ldy", Direct}, {"lda", Direct}, {"ldx", Direct}, {"lda", ILDirect},
      /* A8 */ {"tay", Implied}, {"lda", AccumConstant}, {"tax", Implied}, {"plb", Implied},
      /* AC */ {"ldy", Address}, {"lda", Address}, {"ldx", Address}, {"lda", Long},
      /* B0 */ {"bcs", RelativeShort}, {"lda", IDirectY}, {"lda", IDirect}, {"lda", IStackY},
      /* B4 */ {"ldy", DirectX}, {"lda", DirectX}, {"ldx", DirectY}, {"lda", ILDirectY},
      /* B8 */ {"clv", Implied}, {"lda", AddressY}, {"tsx", Implied}, {"tyx", Implied},
      /* BC */ {"ldy", AddressX}, {"lda", AddressX}, {"ldx", AddressY}, {"lda", LongX},
      /* C0 */ {"cpy", IndexConstant}, {"cmp", IDirectX}, {"rep", Constant}, {"cmp", Stack},
      /* C4 */ {"cpy", Direct}, {"cmp", Direct}, {"dec", Direct}, {"cmp", ILDirect},
      /* C8 */ {"iny", Implied}, {"cmp", AccumConstant}, {"dex", Implied}, {"wai", Implied},
      /* CC */ {"cpy", Address}, {"cmp", Address}, {"dec", Address}, {"cmp", Long},
      /* D0 */ {"bne", RelativeShort}, {"cmp", IDirectY}, {"cmp", IDirect}, {"cmp", IStackY},
      /* D4 */ {"pei", IDirect}, {"cmp", DirectX}, {"dec", DirectX}, {"cmp", ILDirectY},
      /* D8 */ {"cld", Implied}, {"cmp", AddressY}, {"phx", Implied}, {"stp", Implied},
      /* DC */ {"jmp", ILAddress}, {"cmp", AddressX}, {"dec", AddressX}, {"cmp", LongX},
      /* E0 */ {"cpx", IndexConstant}, {"sbc", IDirectX}, {"sep", Constant}, {"sbc", Stack},
      /* E4 */ {"cpx", Direct}, {"sbc", Direct}, {"inc", Direct}, {"sbc", ILDirect},
      /* E8 */ {"inx", Implied}, {"sbc", AccumConstant}, {"nop", Implied}, {"xba", Implied},
      /* EC */ {"cpx", Address}, {"sbc", Address}, {"inc", Address}, {"sbc", Long},
      /* F0 */ {"beq", RelativeShort}, {"sbc", IDirectY}, {"sbc", IDirect}, {"sbc", IStackY},
      /* F4 */ {"pea", Address}, {"sbc", DirectX}, {"inc", DirectX}, {"sbc", ILDirectY},
      /* F8 */ {"sed", Implied}, {"sbc", AddressY}, {"plx", Implied}, {"xce", Implied},
      /* FC */ {"jsr", IAddressX}, {"sbc", AddressX}, {"inc", AddressX}, {"sbc", LongX},
  };
  // clang-format on
};

VOST_NAMESPACE_END

#endif
