#!/usr/bin/env bash
# Makes demo.kdb, the demo's KeePass 1 sample database, with File::KeePass (Debian
# libfile-keepass-perl). Run by hand; the result is committed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
PASSWORD='demo-kdb'
rm -f "$here/demo.kdb"
perl - "$here/demo.kdb" "$PASSWORD" <<'PERL'
use strict;
use warnings;
use File::KeePass;
my ($out, $password) = @ARGV;
my $k = File::KeePass->new;
my $internet = $k->add_group({title => 'Internet'});
my $banking = $k->add_group({title => 'Banking'});
my $private = $k->add_group({title => 'Private'});
$k->add_entry({group => $internet, title => 'Mail', username => 'demo@example.com', password => 'mail-pass',
               url => 'https://mail.example.com', comment => 'Webmail account'});
$k->add_entry({group => $internet, title => 'Shop', username => 'demo', password => 'shop-pass',
               url => 'https://shop.example.com'});
$k->add_entry({group => $banking, title => 'Bank', username => 'demo-client', password => 'bank-pass',
               url => 'https://bank.example.com'});
$k->add_entry({group => $private, title => 'Diary', password => 'diary-pass',
               binary => {'diary.txt' => "Dear diary,\ntoday I moved my passwords.\n"}});
$k->save_db($out, $password, {rounds => 6000});
PERL
echo "made $here/demo.kdb (password: $PASSWORD)"
