/* A Modbus RTU slave on libmodbus (Debian's libmodbus-dev) for the bus peer test, serving
 * address 1 until it is killed:
 *   coils 0..99: on at the even addresses; discrete inputs 0..99: on at multiples of 3
 *   holding registers 0..99: 0x0100 + address, except 50, 51 = 3FC0 0000 (the float 1.5)
 *                            and 52 = FFFB (-5 as int16)
 *   input registers 0..99: 0x0200 + address
 * Addresses 100 and above do not exist (exception 02).
 *
 * Usage: libmodbus_slave DEVICE BAUD PARITY(N|E|O) STOPBITS */
#include <errno.h>
#include <modbus.h>
#include <stdio.h>
#include <stdlib.h>

enum { SIZE = 100 };

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: %s DEVICE BAUD PARITY STOPBITS\n", argv[0]);
        return 2;
    }
    modbus_t *ctx = modbus_new_rtu(argv[1], atoi(argv[2]), argv[3][0], 8, atoi(argv[4]));
    modbus_mapping_t *map = modbus_mapping_new(SIZE, SIZE, SIZE, SIZE);
    if (ctx == NULL || map == NULL || modbus_connect(ctx) != 0) {
        fprintf(stderr, "cannot serve %s: %s\n", argv[1], modbus_strerror(errno));
        return 2;
    }
    modbus_set_slave(ctx, 1);
    for (int i = 0; i < SIZE; ++i) {
        map->tab_bits[i] = i % 2 == 0;
        map->tab_input_bits[i] = i % 3 == 0;
        map->tab_registers[i] = 0x0100 + i;
        map->tab_input_registers[i] = 0x0200 + i;
    }
    map->tab_registers[50] = 0x3FC0;
    map->tab_registers[51] = 0x0000;
    map->tab_registers[52] = 0xFFFB;
    printf("serving\n");
    fflush(stdout);
    for (;;) {
        uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        const int n = modbus_receive(ctx, query);
        if (n > 0) modbus_reply(ctx, query, n, map);
    }
}
