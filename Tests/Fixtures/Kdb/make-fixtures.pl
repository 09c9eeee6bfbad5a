#!/usr/bin/perl
# Writes the KDB fixtures with File::KeePass; see make-fixtures.sh.
use strict;
use warnings;
use utf8;
use Encode qw(encode);
use File::KeePass;
use Crypt::Twofish;
use Digest::SHA qw(sha256);

my $dir = shift or die "usage: make-fixtures.pl DIR\n";
my $u = sub { encode('UTF-8', shift) };    # KDB stores UTF-8 bytes
my $PASSWORD = $u->('fixture-Pässword');

sub slurp { my $f = shift; open my $h, '<:raw', $f or die "$f: $!"; local $/; my $d = <$h>; close $h; $d }
sub spew { my ($f, $d) = @_; open my $h, '>:raw', $f or die "$f: $!"; print $h $d; close $h }

# The tree the tests expect: nested groups, a second sub-group under one parent,
# non-ASCII texts, attachments, a meta-stream entry and a tree-state meta stream.
sub full_db {
    my $k = File::KeePass->new;
    my $internet = $k->add_group({title => 'Internet', id => 101});
    my $shops = $k->add_group({title => 'Shops', id => 102, group => $internet});
    my $deep = $k->add_group({title => 'Deep', id => 103, group => $shops});
    my $mail = $k->add_group({title => $u->('Pošta'), id => 104, group => $internet});
    my $bank = $k->add_group({title => 'Bank', id => 105, expanded => 1});
    my $backup = $k->add_group({title => 'Backup', id => 106});
    $k->add_entry({group => $shops, id => 'shop-entry-00001', title => 'Shop', username => 'bob',
                   password => 'shop-pw', url => 'https://shop.example.com',
                   comment => "Line 1\nLine 2 & <tag>"});
    $k->add_entry({group => $deep, id => 'deep-entry-00002', title => 'Deep entry', username => 'deep',
                   password => 'deep-pw'});
    $k->add_entry({group => $mail, id => 'mail-entry-00003', title => $u->('Žluťoučký kůň'),
                   username => $u->('kůň'), password => $u->('heslo-ěščř€'), url => 'https://mail.example.cz',
                   comment => $u->('Привет, мир')});
    $k->add_entry({group => $bank, id => 'cert-entry-00004', title => 'Server cert', username => 'admin',
                   password => 'cert-pw', binary => {'server.pem' => "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n"}});
    $k->add_entry({group => $bank, id => 'file-entry-00005', title => 'Report', password => 'report-pw',
                   binary => {'report.txt' => "report body\n"}});
    $k->add_entry({group => $bank, id => 'bin-entry--00006', title => 'All bytes',
                   binary => {'bytes.bin' => join('', map { chr } 0 .. 255)}});
    $k->add_entry({group => $backup, id => 'old-entry--00007', title => 'Old', username => 'old',
                   password => 'old-pw'});
    # Client state kept as an entry; readers hide it.
    $k->add_entry({group => $internet, id => 'meta-entry-00008', title => 'Meta-Info', username => 'SYSTEM',
                   url => '$', comment => 'Simple UI State', binary => {'bin-stream' => "\x01\x02\x03"}});
    return $k;
}

sub small_db {
    my $k = File::KeePass->new;
    my $g = $k->add_group({title => 'General', id => 7});
    $k->add_entry({group => $g, id => 'only-entry-00001', title => 'Only', username => 'me', password => 'pw'});
    return $k;
}

full_db()->save_db("$dir/aes.kdb", $PASSWORD, {rounds => 6000});
full_db()->save_db("$dir/aes-rounds1.kdb", $PASSWORD, {rounds => 1});
full_db()->save_db("$dir/aes-rounds50000.kdb", $PASSWORD, {rounds => 50000});

# Key files: alone, and with a password.
small_db()->save_db("$dir/keyfile-hex64-only.kdb", [undef, "$dir/hex64.key"], {rounds => 600});
small_db()->save_db("$dir/keyfile-raw32.kdb", [$PASSWORD, "$dir/raw32.key"], {rounds => 600});
small_db()->save_db("$dir/keyfile-hashed.kdb", [$PASSWORD, "$dir/any-file.key"], {rounds => 600});

# Passwords that KeePass 1 turned into bytes of the Windows code page.
small_db()->save_db("$dir/password-cp1252.kdb", encode('cp1252', 'Pässwörd'), {rounds => 600});
small_db()->save_db("$dir/password-cp1250.kdb", encode('cp1250', 'Heslo-ěščřž'), {rounds => 600});

# No groups and no entries.
File::KeePass->new->save_db("$dir/empty.kdb", $PASSWORD, {rounds => 600}, []);

# Twofish: File::KeePass writes AES only, so the AES file's contents are decrypted
# with its key and encrypted again with Twofish-256-CBC by Crypt::Twofish.
{
    my $aes = slurp("$dir/aes.kdb");
    my $k = File::KeePass->new;
    my $head = $k->parse_header($aes);
    my $key = $k->_master_key($PASSWORD, {%$head});
    my $plain = $k->decrypt_rijndael_cbc(substr($aes, 124), $key, $head->{'enc_iv'});
    die "the AES fixture does not decrypt\n" if sha256($plain) ne $head->{'checksum'};
    my $pad = 16 - length($plain) % 16;
    $plain .= chr($pad) x $pad;
    my $tf = Crypt::Twofish->new($key);
    my ($prev, $out) = ($head->{'enc_iv'}, '');
    for (my $i = 0; $i < length $plain; $i += 16) {
        $prev = $tf->encrypt(substr($plain, $i, 16) ^ $prev);
        $out .= $prev;
    }
    my $header = substr($aes, 0, 124);
    substr($header, 8, 4, pack('L', 8));    # flags: Twofish
    spew("$dir/twofish.kdb", $header . $out);
}
