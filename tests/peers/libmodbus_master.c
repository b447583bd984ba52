/* A Modbus RTU master on libmodbus (Debian's libmodbus-dev) for the bus peer test: runs a table
 * of requests against kestrion-slave serving addresses 1 and 2 from its default tables (coil i
 * on when i is even, discrete input i on when i is a multiple of 3, holding register i = i,
 * input register i = 0x1000 + i), including the traffic of a shared bus: a broadcast followed
 * 4 ms later by a request, a request to another slave followed 3.5 character times + 1 ms later
 * by a request, and garbage followed t3.5 + 1 ms later by a request.
 *
 * Usage: libmodbus_master DEVICE BAUD PARITY(N|E|O) STOPBITS
 * Prints one line per case; exit status 1 when any case failed. */
#include <errno.h>
#include <modbus.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static modbus_t *ctx;
static double gap_ms; /* 3.5 character times + 1 ms */
static int failures;

static void check(const char *name, int ok)
{
    printf("%s: %s\n", ok ? "ok" : "FAILED", name);
    if (!ok) failures++;
}

static void sleep_ms(double ms)
{
    struct timespec t = {(time_t)(ms / 1000), (long)((ms - (time_t)(ms / 1000) * 1000) * 1e6)};
    nanosleep(&t, NULL);
}

/* Sends raw bytes with their check code appended; no reply is awaited. */
static void send_raw(const uint8_t *req, int n)
{
    if (modbus_send_raw_request(ctx, (uint8_t *)req, n) < 0) fprintf(stderr, "send: %s\n", modbus_strerror(errno));
}

/* The exception code of the reply to a raw request, or -1 when none came. */
static int raw_exception(const uint8_t *req, int n)
{
    uint8_t rsp[MODBUS_RTU_MAX_ADU_LENGTH];
    send_raw(req, n);
    int rc = modbus_receive_confirmation(ctx, rsp);
    return rc >= 5 && (rsp[1] & 0x80) ? rsp[2] : -1;
}

static int registers_are(int start, int count, int base)
{
    uint16_t regs[125];
    if (modbus_read_registers(ctx, start, count, regs) != count) return 0;
    for (int i = 0; i < count; ++i)
        if (regs[i] != (uint16_t)(base + start + i)) return 0;
    return 1;
}

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: %s DEVICE BAUD PARITY STOPBITS\n", argv[0]);
        return 2;
    }
    const int baud = atoi(argv[2]), stop = atoi(argv[4]);
    const char parity = argv[3][0];
    const int bits = 1 + 8 + (parity != 'N') + stop;
    gap_ms = (baud > 19200 ? 1.75 : 3.5 * bits * 1000.0 / baud) + 1.0;

    ctx = modbus_new_rtu(argv[1], baud, parity, 8, stop);
    if (ctx == NULL || modbus_connect(ctx) != 0) {
        fprintf(stderr, "cannot open %s: %s\n", argv[1], modbus_strerror(errno));
        return 2;
    }
    modbus_set_response_timeout(ctx, 1, 0);
    modbus_set_slave(ctx, 1);

    uint8_t bits_read[2000];
    uint16_t regs[125];
    int n;

    n = modbus_read_bits(ctx, 10, 10, bits_read);
    check("FC1 read 10 coils from 10", n == 10 && bits_read[0] == 1 && bits_read[1] == 0 && bits_read[9] == 0);
    n = modbus_read_input_bits(ctx, 0, 7, bits_read);
    check("FC2 read 7 inputs", n == 7 && bits_read[0] && !bits_read[1] && !bits_read[2] && bits_read[3] && bits_read[6]);
    check("FC3 read 3 holding registers from 100", registers_are(100, 3, 0));
    n = modbus_read_input_registers(ctx, 5, 2, regs);
    check("FC4 read 2 input registers from 5", n == 2 && regs[0] == 0x1005 && regs[1] == 0x1006);
    check("FC3 read 125 registers (the limit)", registers_are(0, 125, 0));
    n = modbus_read_bits(ctx, 0, 2000, bits_read);
    check("FC1 read 2000 coils (the limit)", n == 2000 && bits_read[1998] == 1 && bits_read[1999] == 0);
    check("FC5 write coil 3 on", modbus_write_bit(ctx, 3, 1) == 1 && modbus_read_bits(ctx, 3, 1, bits_read) == 1 && bits_read[0] == 1);
    check("FC6 write register 20", modbus_write_register(ctx, 20, 0x1234) == 1 && registers_are(20, 1, 0x1234 - 20));
    const uint8_t coils[10] = {1, 1, 1, 1, 0, 0, 0, 0, 1, 1};
    n = modbus_write_bits(ctx, 40, 10, coils);
    check("FC15 write 10 coils", n == 10 && modbus_read_bits(ctx, 40, 10, bits_read) == 10 && memcmp(bits_read, coils, 10) == 0);
    const uint16_t values[3] = {7, 8, 9};
    n = modbus_write_registers(ctx, 30, 3, values);
    check("FC16 write 3 registers", n == 3 && modbus_read_registers(ctx, 30, 3, regs) == 3 && regs[0] == 7 && regs[2] == 9);
    const uint16_t written[2] = {0xAAAA, 0xBBBB};
    n = modbus_write_and_read_registers(ctx, 60, 2, written, 59, 3, regs);
    check("FC23 write 2, read 3", n == 3 && regs[0] == 59 && regs[1] == 0xAAAA && regs[2] == 0xBBBB);

    const uint8_t unknown[] = {1, 0x07};
    check("exception 01 for function 07", raw_exception(unknown, sizeof unknown) == 1);
    n = modbus_read_registers(ctx, 9999, 2, regs);
    check("exception 02 past address 9999", n == -1 && errno == EMBXILADD);
    const uint8_t too_many[] = {1, 3, 0, 0, 0, 126};
    check("exception 03 for 126 registers", raw_exception(too_many, sizeof too_many) == 3);
    const uint8_t bad_coil[] = {1, 5, 0, 0, 0x12, 0x34};
    check("exception 03 for a coil value 1234", raw_exception(bad_coil, sizeof bad_coil) == 3);

    modbus_set_slave(ctx, 2);
    check("address 2 is served too", registers_are(100, 2, 0));
    modbus_set_slave(ctx, 1);

    /* The traffic of a shared bus. */
    const uint8_t broadcast[] = {0, 6, 0, 21, 0x5A, 0x14};
    send_raw(broadcast, sizeof broadcast);
    sleep_ms(4);
    check("broadcast, then a request 4 ms later", registers_are(21, 1, 0x5A14 - 21));
    const uint8_t foreign[] = {5, 3, 0, 0, 0, 1};
    send_raw(foreign, sizeof foreign);
    sleep_ms(gap_ms);
    check("another slave's request, then ours t3.5 + 1 ms later", registers_are(100, 2, 0));
    const uint8_t garbage[] = {0xFF, 0x00, 0x55, 0xAA, 0x13};
    check("garbage written", write(modbus_get_socket(ctx), garbage, sizeof garbage) == sizeof garbage);
    sleep_ms(gap_ms);
    check("garbage, then a request t3.5 + 1 ms later", registers_are(100, 2, 0));

    modbus_close(ctx);
    modbus_free(ctx);
    return failures ? 1 : 0;
}
